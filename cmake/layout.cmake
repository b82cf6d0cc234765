# Lays out a ready installation folder. Run by the build (target "layout") and by
# "cmake --install". Everything the program uses is found from the folder it is started in.
#
#   cmake -DINSTALL_DIR=... -DSOURCE_DIR=... -DSQLITE_LIB=... -DSQLITE_CLI=... -DJAVA_EXE=...
#         -DPDFINFO=... -DPDFTOPPM=... [-DPROGRAM=...] [-DJARS=a.jar|b.jar] -P layout.cmake

foreach(var INSTALL_DIR SOURCE_DIR SQLITE_LIB SQLITE_CLI JAVA_EXE PDFINFO PDFTOPPM)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "layout.cmake: ${var} is not set")
    endif()
endforeach()

set(dst "${INSTALL_DIR}")
file(MAKE_DIRECTORY
    "${dst}/conf" "${dst}/keystore" "${dst}/firmas"
    "${dst}/bin/plumark/runtime/bin" "${dst}/bin/plumark/jwt_tokens"
    "${dst}/bin/poppler/Library/bin")

# The database holds the users' accounts: created when absent, never overwritten.
if(NOT EXISTS "${dst}/conf/data.db")
    set(tmp "${dst}/conf/data.db.new")
    file(REMOVE "${tmp}")
    execute_process(COMMAND "${SQLITE_CLI}" "${tmp}"
                    INPUT_FILE "${SOURCE_DIR}/resources/schema.sql"
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        file(REMOVE "${tmp}")
        message(FATAL_ERROR "Could not create the database: ${err}")
    endif()
    file(RENAME "${tmp}" "${dst}/conf/data.db")
    message(STATUS "Created ${dst}/conf/data.db")
endif()

file(COPY_FILE "${SQLITE_LIB}" "${dst}/conf/libsqlite3.so" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE_DIR}/resources/logback.xml" "${dst}/conf/logback.xml" ONLY_IF_DIFFERENT)

# The system's Java runtime and poppler's tools, linked where the program looks for them.
function(link_tool target link)
    file(REMOVE "${link}")
    file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
endfunction()
link_tool("${JAVA_EXE}" "${dst}/bin/plumark/runtime/bin/java")
link_tool("${PDFINFO}" "${dst}/bin/poppler/Library/bin/pdfinfo")
link_tool("${PDFTOPPM}" "${dst}/bin/poppler/Library/bin/pdftoppm")

if(DEFINED PROGRAM AND NOT "${PROGRAM}" STREQUAL "")
    get_filename_component(name "${PROGRAM}" NAME)
    file(COPY_FILE "${PROGRAM}" "${dst}/${name}" ONLY_IF_DIFFERENT)
endif()
string(REPLACE "|" ";" JARS "${JARS}")
foreach(jar IN LISTS JARS)
    if(EXISTS "${jar}")
        get_filename_component(name "${jar}" NAME)
        file(COPY_FILE "${jar}" "${dst}/bin/plumark/${name}" ONLY_IF_DIFFERENT)
    endif()
endforeach()
