# Runs fuzz targets for a bounded time on a scratch copy of their seed corpus
# (the seeds in the repository are never written).
#
# One target (the short runs in the test suite); DICT is used when the file exists:
#   cmake -DFUZZER=<fuzz_x> -DCORPUS=<fuzz/corpus/x> -DDICT=<fuzz/x.dict> -DSCRATCH=<dir> -DSECONDS=<n> -P run.cmake
# Every target in a build folder (make fuzz; the scratch corpora are kept and grow):
#   cmake -DFUZZ_BUILD_DIR=<dir> -DSCRATCH=<dir> -DSECONDS=<n> -P run.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SECONDS)
    set(SECONDS 60)
endif()

# Sets `failure` in the caller to a message, or to "" when the run found nothing.
function(run_fuzzer fuzzer corpus dict scratch keep)
    get_filename_component(name "${fuzzer}" NAME)
    if(NOT EXISTS "${fuzzer}")
        set(failure "${name}: not built (${fuzzer})" PARENT_SCOPE)
        return()
    endif()
    if(NOT keep)
        file(REMOVE_RECURSE "${scratch}")
    endif()
    file(REMOVE_RECURSE "${scratch}/tmp")
    file(MAKE_DIRECTORY "${scratch}/corpus" "${scratch}/artifacts" "${scratch}/tmp")
    file(GLOB seeds "${corpus}/*")
    if(seeds)
        file(COPY ${seeds} DESTINATION "${scratch}/corpus")
    endif()
    # The targets write small files all the time: in memory when the system
    # has a shared-memory file system, else in the scratch folder.
    set(tmp "${scratch}/tmp")
    execute_process(COMMAND test -d /dev/shm -a -w /dev/shm RESULT_VARIABLE no_shm)
    if(no_shm EQUAL 0)
        set(tmp /dev/shm)
    endif()
    # Words the fuzzer would be slow to find byte by byte (device names ...).
    set(dictionary "")
    if(dict AND EXISTS "${dict}")
        set(dictionary "-dict=${dict}")
    endif()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${tmp}"
                "${fuzzer}" -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 ${dictionary}
                "-artifact_prefix=${scratch}/artifacts/" "${scratch}/corpus"
        RESULT_VARIABLE result
        ERROR_VARIABLE log
        ECHO_ERROR_VARIABLE)
    string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" _ "${log}")
    set(executions "${CMAKE_MATCH_1}")
    file(GLOB entries "${scratch}/corpus/*")
    list(LENGTH entries corpusSize)
    if(NOT result EQUAL 0)
        file(GLOB found "${scratch}/artifacts/*")
        string(CONCAT message "${name}: FAILED (exit ${result}) after ${executions} executions; failing input: "
                              "${found}\nA new failing input goes into ${corpus}/ as a regression case once the fault is mended.")
        set(failure "${message}" PARENT_SCOPE)
        return()
    endif()
    if(NOT executions)
        set(failure "${name}: no executions reported" PARENT_SCOPE)
        return()
    endif()
    message(STATUS "${name}: ${executions} executions in ${SECONDS} s, corpus of ${corpusSize} inputs, no failure")
    set(failure "" PARENT_SCOPE)
endfunction()

if(FUZZ_BUILD_DIR)
    get_filename_component(here "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
    include("${here}/targets.cmake")
    set(failures "")
    foreach(name IN LISTS QUILLET_FUZZ_TARGETS)
        run_fuzzer("${FUZZ_BUILD_DIR}/fuzz_${name}" "${here}/corpus/${name}" "${here}/${name}.dict" "${SCRATCH}/${name}" TRUE)
        if(failure)
            string(APPEND failures "${failure}\n")
        endif()
    endforeach()
    if(failures)
        message(FATAL_ERROR "Failed fuzz targets:\n${failures}")
    endif()
else()
    run_fuzzer("${FUZZER}" "${CORPUS}" "${DICT}" "${SCRATCH}" FALSE)
    if(failure)
        message(FATAL_ERROR "${failure}")
    endif()
endif()
