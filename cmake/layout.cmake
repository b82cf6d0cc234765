# Lays out a ready installation folder. Run by the build (target "layout") and by
# "cmake --install". Everything the program uses is found from the folder it is started in.
#
#   cmake -DINSTALL_DIR=... -DSOURCE_DIR=... -DSQLITE_LIB=... -DSQLITE_CLI=... -DRUNTIME_IMAGE=...
#         -DPDFINFO=... -DPDFTOPPM=... [-DPROGRAM=...] [-DBACKENDS=backends.cmake] -P layout.cmake
#
# BACKENDS: a file that sets JARS (the back ends, installed in bin/plumark/), LIBS (the library
# jars they name, linked into bin/plumark/lib/), TRAININGS and APP_ARCHIVE (see archive.cmake).

cmake_minimum_required(VERSION 3.21)

foreach(var INSTALL_DIR SOURCE_DIR SQLITE_LIB SQLITE_CLI RUNTIME_IMAGE PDFINFO PDFTOPPM)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "layout.cmake: ${var} is not set")
    endif()
endforeach()

set(dst "${INSTALL_DIR}")
if(DEFINED BACKENDS AND NOT "${BACKENDS}" STREQUAL "")
    include("${BACKENDS}")
endif()
file(MAKE_DIRECTORY
    "${dst}/conf" "${dst}/keystore" "${dst}/firmas"
    "${dst}/bin/plumark/lib" "${dst}/bin/plumark/jwt_tokens"
    "${dst}/bin/poppler/Library/bin")

# conf/ holds the accounts (password hashes, encrypted secrets) and the PKCS#11 configurations the
# user imports, keystore/ the key stores: both are private to the user who owns the installation,
# whatever the umask. The folders are closed before anything is created in them; a folder laid
# out before is brought to these modes too.
set(private_dir OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(private_file OWNER_READ OWNER_WRITE)
file(CHMOD "${dst}/conf" "${dst}/keystore" PERMISSIONS ${private_dir})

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
    file(CHMOD "${tmp}" PERMISSIONS ${private_file})
    file(RENAME "${tmp}" "${dst}/conf/data.db")
    message(STATUS "Created ${dst}/conf/data.db")
endif()

# The database with any journal beside it, and the key stores and configurations already copied
# in. A link is left alone: its target is not the installation's.
file(GLOB private_files LIST_DIRECTORIES false
     "${dst}/conf/data.db*" "${dst}/conf/*.cfg" "${dst}/conf/*.conf" "${dst}/keystore/*")
foreach(f IN LISTS private_files)
    if(NOT IS_SYMLINK "${f}")
        file(CHMOD "${f}" PERMISSIONS ${private_file})
    endif()
endforeach()

file(COPY_FILE "${SQLITE_LIB}" "${dst}/conf/libsqlite3.so" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE_DIR}/resources/logback.xml" "${dst}/conf/logback.xml" ONLY_IF_DIFFERENT)

# Poppler's tools, linked where the program looks for them.
function(link_tool target link)
    file(REMOVE "${link}")
    file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
endfunction()
link_tool("${PDFINFO}" "${dst}/bin/poppler/Library/bin/pdfinfo")
link_tool("${PDFTOPPM}" "${dst}/bin/poppler/Library/bin/pdftoppm")

if(DEFINED PROGRAM AND NOT "${PROGRAM}" STREQUAL "")
    get_filename_component(name "${PROGRAM}" NAME)
    file(COPY_FILE "${PROGRAM}" "${dst}/${name}" ONLY_IF_DIFFERENT)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
plumark_install_runtime("${RUNTIME_IMAGE}" "${dst}/bin/plumark/runtime")

set(installed)
foreach(jar IN LISTS JARS)
    if(EXISTS "${jar}")
        get_filename_component(name "${jar}" NAME)
        file(COPY_FILE "${jar}" "${dst}/bin/plumark/${name}" ONLY_IF_DIFFERENT)
        list(APPEND installed "${dst}/bin/plumark/${name}")
    endif()
endforeach()
# The libraries, by the names the manifests give them; links no back end names any more go.
set(linked)
foreach(lib IN LISTS LIBS)
    get_filename_component(name "${lib}" NAME)
    list(APPEND linked "${name}")
    link_tool("${lib}" "${dst}/bin/plumark/lib/${name}")
endforeach()
file(GLOB present RELATIVE "${dst}/bin/plumark/lib" "${dst}/bin/plumark/lib/*.jar")
foreach(name IN LISTS present)
    if(NOT name IN_LIST linked)
        file(REMOVE "${dst}/bin/plumark/lib/${name}")
    endif()
endforeach()

# Last: the archives match the folder and the jars only as they are now.
if(NOT "${dst}/bin/plumark/${APP_ARCHIVE}" IN_LIST installed)
    set(APP_ARCHIVE "")
endif()
plumark_make_archives("${dst}/bin/plumark" "${installed}" "${TRAININGS}" "${APP_ARCHIVE}")
