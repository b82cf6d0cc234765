# The back ends' runtime in an installation folder, and its class-data archives. Included by
# layout.cmake.
#
# A cold JVM spends most of a signing loading and verifying classes. The runtime maps two
# archives of ready classes instead, named by options baked into it (relative to the working
# directory, which the worker sets to bin/plumark/runtime/):
#   lib/server/classes.jsa  the JDK classes that any back end's training signings load;
#   lib/server/app.jsa      on top of it, the classes of one back end and of its libraries.
# The JVM matches the second archive to the application class path it was made with, so it can
# serve one back end only; the others still get the first. Both name what they hold relative to
# the runtime's folder, so the installation folder may move. An archive no longer matching the
# jars (one changed afterwards) is skipped without a word: the back end runs as well, only
# slower. So these archives are made last, and again whenever a jar or the runtime changes.

set(PLUMARK_ARCHIVE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Copies the runtime image into runtime_dir, replacing whatever was there when it differs.
function(plumark_install_runtime image runtime_dir)
    set(stamp "${runtime_dir}/lib/modules")
    if(EXISTS "${stamp}" AND NOT IS_SYMLINK "${runtime_dir}/bin/java")
        file(SIZE "${stamp}" have_size)
        file(SIZE "${image}/lib/modules" want_size)
        file(TIMESTAMP "${stamp}" have_time "%s" UTC)
        file(TIMESTAMP "${image}/lib/modules" want_time "%s" UTC)
        if(have_size EQUAL want_size AND have_time EQUAL want_time)
            return()
        endif()
    endif()
    file(REMOVE_RECURSE "${runtime_dir}")
    get_filename_component(parent "${runtime_dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    # file(COPY) keeps the timestamps, which tell next time whether the image changed.
    file(COPY "${image}/" DESTINATION "${runtime_dir}" USE_SOURCE_PERMISSIONS)
    message(STATUS "Installed the Java runtime in ${runtime_dir}")
endfunction()

# What the archives depend on: the runtime, every jar and library as the JVM checks them (size
# and modification time), the training scripts and this file.
function(plumark_archive_inputs out runtime_dir plumark_dir trainings app_jar)
    set(text "app ${app_jar}\n")
    file(GLOB jars LIST_DIRECTORIES false "${plumark_dir}/*.jar" "${plumark_dir}/lib/*.jar")
    list(SORT jars)
    foreach(file IN LISTS jars ITEMS "${runtime_dir}/lib/modules")
        file(REAL_PATH "${file}" real)
        file(SIZE "${real}" size)
        file(TIMESTAMP "${real}" time "%s" UTC)
        string(APPEND text "${file} ${real} ${size} ${time}\n")
    endforeach()
    foreach(script IN LISTS trainings PLUMARK_ARCHIVE_SCRIPT)
        string(REGEX REPLACE "^[^=]*=" "" script "${script}")
        file(SHA256 "${script}" hash)
        string(APPEND text "${script} ${hash}\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# For training scripts: one signing (or any run) of the jar being trained, as the worker starts
# it (same options, a bare environment but for LC_ALL, SYSTEMROOT and the ENV entries).
#   plumark_training_run(<name> [BARE] ARGS <back-end arguments...> [ENV <VAR=value...>])
# A run that does not end with status 0 stops the layout (the runtime cannot sign), unless BARE.
# Set by plumark_train_backends: TRAINING_JAVA, TRAINING_JAR, TRAINING_CWD, TRAINING_TEMP,
# TRAINING_DIR (the script's scratch folder) and TRAINING_MODE: "classlist" (each run writes
# <TRAINING_TEMP>/<jar>-<name>.classlist) or "app" (the first run alone dumps the application
# archive; TRAINING_FIRST_ONLY tells the script so).
macro(plumark_training_run name)
    cmake_parse_arguments(TRAINING_RUN "BARE" "" "ARGS;ENV" ${ARGN})
    if(TRAINING_MODE STREQUAL "classlist" OR NOT TRAINING_DONE)
        set(TRAINING_DONE TRUE)
        get_filename_component(jar_name "${TRAINING_JAR}" NAME)
        if(TRAINING_MODE STREQUAL "classlist")
            set(jvm_options -Xshare:off "-XX:DumpLoadedClassList=${TRAINING_TEMP}/${jar_name}-${name}.classlist")
        else()
            set(jvm_options -XX:SharedArchiveFile=lib/server/classes.jsa
                            -XX:ArchiveClassesAtExit=lib/server/app.jsa.new)
        endif()
        execute_process(
            COMMAND env -i SYSTEMROOT=C:\\Windows\\ LC_ALL=C.UTF-8 ${TRAINING_RUN_ENV}
                    "${TRAINING_JAVA}" ${jvm_options} "-Djava.io.tmpdir=${TRAINING_TEMP}" -Dfile.encoding=UTF-8
                    -jar "${TRAINING_JAR}" ${TRAINING_RUN_ARGS}
            WORKING_DIRECTORY "${TRAINING_CWD}"
            INPUT_FILE /dev/null
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out
            TIMEOUT 300)
        if(NOT TRAINING_RUN_BARE AND NOT rc EQUAL 0)
            message(FATAL_ERROR "Training run ${jar_name} ${name} failed (${rc}):\n${out}")
        endif()
    endif()
endmacro()

# Runs the training of each jar (a path as the JVM is to be given it) from the folder cwd.
function(plumark_train_backends mode java cwd jars trainings work)
    set(TRAINING_MODE ${mode})
    if(mode STREQUAL "app")
        set(TRAINING_FIRST_ONLY TRUE)
    endif()
    set(TRAINING_JAVA "${java}")
    set(TRAINING_CWD "${cwd}")
    set(TRAINING_TEMP "${work}")
    foreach(jar IN LISTS jars)
        get_filename_component(jar_name "${jar}" NAME)
        set(TRAINING_JAR "${jar}")
        set(TRAINING_DONE FALSE)
        set(script "")
        foreach(entry IN LISTS trainings)
            if(entry MATCHES "^${jar_name}=(.*)$")
                set(script "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        if(script)
            set(TRAINING_DIR "${work}/${jar_name}")
            file(MAKE_DIRECTORY "${TRAINING_DIR}")
            include("${script}")
        else()
            plumark_training_run(start BARE)
        endif()
    endforeach()
endfunction()

# The application archive of app_jar, made through a stand-in of the folder at a plain path:
# the JDK archives no class whose jar's path a URL must escape (a blank, an accent), and the
# folder may have any name. The archive names the jars relative to the runtime's folder, as
# "../app.jar" and "../lib/x.jar"; there they are the folder's own (the copy of the jar keeps its
# size and time), wherever the folder is moved.
function(plumark_make_app_archive plumark_dir app_jar trainings work)
    set(base "/tmp")
    if(DEFINED ENV{TMPDIR} AND "$ENV{TMPDIR}" MATCHES "^/[A-Za-z0-9_./-]*$")
        set(base "$ENV{TMPDIR}")
    endif()
    string(RANDOM LENGTH 12 suffix)
    set(stand_in "${base}/plumark-archive-${suffix}")
    file(MAKE_DIRECTORY "${stand_in}/runtime")
    file(CREATE_LINK "${plumark_dir}/runtime/lib" "${stand_in}/runtime/lib" SYMBOLIC)
    file(CREATE_LINK "${plumark_dir}/lib" "${stand_in}/lib" SYMBOLIC)
    file(COPY "${plumark_dir}/${app_jar}" DESTINATION "${stand_in}")
    plumark_train_backends(app "${plumark_dir}/runtime/bin/java" "${stand_in}/runtime" "../${app_jar}"
                           "${trainings}" "${work}")
    file(REMOVE_RECURSE "${stand_in}")
    set(server "${plumark_dir}/runtime/lib/server")
    if(NOT EXISTS "${server}/app.jsa.new")
        message(FATAL_ERROR "The training of ${app_jar} left no archive")
    endif()
    file(RENAME "${server}/app.jsa.new" "${server}/app.jsa")
endfunction()

# Makes the archives of the runtime in <plumark_dir>/runtime when anything they depend on changed.
#   jars: the installed back-end jars; trainings: "<jar name>=<script>" entries; app_jar: the
#   jar name whose classes go in app.jsa (none: only the JDK's archive).
function(plumark_make_archives plumark_dir jars trainings app_jar)
    set(runtime_dir "${plumark_dir}/runtime")
    set(server "${runtime_dir}/lib/server")
    set(stamp "${server}/archives.txt")
    plumark_archive_inputs(inputs "${runtime_dir}" "${plumark_dir}" "${trainings}" "${app_jar}")
    if(EXISTS "${stamp}" AND EXISTS "${server}/classes.jsa")
        file(READ "${stamp}" previous)
        if(previous STREQUAL inputs)
            return()
        endif()
    endif()
    string(TIMESTAMP started "%s" UTC)
    file(REMOVE "${stamp}" "${server}/app.jsa" "${server}/classes.jsa")
    set(work "${plumark_dir}/.training")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")

    plumark_train_backends(classlist "${runtime_dir}/bin/java" "${work}" "${jars}" "${trainings}" "${work}")
    # The classes the trainings loaded, no more: every archived class costs memory in each run.
    # Without any back end, the JDK's own list of common classes.
    file(GLOB lists "${work}/*.classlist")
    if(NOT lists)
        set(lists "${runtime_dir}/lib/classlist")
    endif()
    set(all "")
    foreach(list IN LISTS lists)
        file(READ "${list}" text)
        string(APPEND all "${text}")
    endforeach()
    file(WRITE "${work}/all.classlist" "${all}")
    # No class path: the back ends' own classes stay out of this archive, so that it matches any.
    execute_process(
        COMMAND "${runtime_dir}/bin/java" -Xshare:dump "-XX:SharedClassListFile=${work}/all.classlist"
                "-XX:SharedArchiveFile=${server}/classes.jsa.new"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Could not archive the JDK's classes:\n${out}")
    endif()
    file(RENAME "${server}/classes.jsa.new" "${server}/classes.jsa")

    if(app_jar)
        plumark_make_app_archive("${plumark_dir}" "${app_jar}" "${trainings}" "${work}")
    endif()
    file(REMOVE_RECURSE "${work}")
    # What the archives were made from, as it was before the training: a jar changed meanwhile
    # shows as a change next time.
    file(WRITE "${stamp}" "${inputs}")
    string(TIMESTAMP ended "%s" UTC)
    math(EXPR seconds "${ended} - ${started}")
    message(STATUS "Archived the back ends' classes in ${runtime_dir} (${seconds} s)")
endfunction()
