# plumark_library(<target> PUBLIC <libs...> [PRIVATE <libs...>])
# One static library made of every source of the calling folder. While a folder holds headers
# only, the library is an interface library, so that the rest of the tree still builds.
function(plumark_library target)
    cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC plumark_options ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE plumark_options ${ARG_PUBLIC})
    endif()
endfunction()

# plumark_java_helper(<consumer> <jar target> <source.java> <main class> <define>)
# Builds a one-class Java program into a jar and hands its path to <consumer> as the
# compile definition <define> (tests and benchmarks run it as a stand-in back end).
function(plumark_java_helper consumer jar_target source main_class define)
    if(NOT Java_FOUND)
        return()
    endif()
    include(UseJava)
    string(TOLOWER "${main_class}" output_name)
    add_jar(${jar_target} SOURCES ${source} ENTRY_POINT ${main_class} OUTPUT_NAME ${output_name})
    get_target_property(jar_file ${jar_target} JAR_FILE)
    add_dependencies(${consumer} ${jar_target})
    target_compile_definitions(${consumer} PRIVATE ${define}="${jar_file}")
endfunction()

# plumark_find_java_libs(<out var> <names...>): the full paths of Debian's jars
# /usr/share/java/<name>.jar, or a configure error naming the missing one.
function(plumark_find_java_libs out)
    include(UseJava)
    set(paths)
    foreach(lib IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "PLUMARK_JAR_${lib}" var)
        find_jar(${var} ${lib} PATHS /usr/share/java)
        if(NOT ${var})
            message(FATAL_ERROR "/usr/share/java/${lib}.jar is missing (see scripts/packages.txt)")
        endif()
        list(APPEND paths ${${var}})
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

# plumark_java_jar(<target> OUTPUT_NAME <name> MAIN_CLASS <class> SOURCES <files...>
#                  LIBS <jar paths...> [CLASS_PATH <manifest entries...>])
# A runnable jar compiled against LIBS. Its manifest names CLASS_PATH, by default the LIBS by
# absolute path, so that it runs from anywhere.
function(plumark_java_jar target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME;MAIN_CLASS" "SOURCES;LIBS;CLASS_PATH" ${ARGN})
    if(NOT DEFINED ARG_CLASS_PATH)
        set(ARG_CLASS_PATH ${ARG_LIBS})
    endif()
    # Manifest lines stay short: each entry on a continuation line (a leading blank, then the separator).
    list(JOIN ARG_CLASS_PATH "\n  " class_path)
    set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.mf")
    file(CONFIGURE OUTPUT "${manifest}" CONTENT "Main-Class: ${ARG_MAIN_CLASS}\nClass-Path: ${class_path}\n")
    include(UseJava)
    # String concatenation compiled to StringBuilder calls: the default (invokedynamic) spins a
    # dozen method-handle classes at each cold start, which no class-data archive holds.
    set(CMAKE_JAVA_COMPILE_FLAGS --release 17 -encoding UTF-8 -Xlint:all,-serial,-path -Werror -XDstringConcat=inline)
    add_jar(${target}
        SOURCES ${ARG_SOURCES}
        INCLUDE_JARS ${ARG_LIBS}
        MANIFEST "${manifest}"
        OUTPUT_NAME ${ARG_OUTPUT_NAME})
    get_target_property(jar_file ${target} JAR_FILE)
    # add_jar does not remake the jar when only the manifest changed.
    add_custom_command(OUTPUT "${jar_file}" APPEND DEPENDS "${manifest}")
endfunction()
