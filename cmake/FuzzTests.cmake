# The libFuzzer targets (fuzz/) as part of this build: built with clang in a
# build folder of their own (fuzz/ inside this one) on every build, and run
# briefly by CTest ("fuzz.<target>", QUILLET_FUZZ_TEST_SECONDS each) on a
# scratch copy of their seed corpus. Longer runs: `make fuzz`.
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING OR NOT BUILD_TESTING)
    return()
endif()

find_program(QUILLET_CLANGXX NAMES clang++ clang++-14)
if(NOT QUILLET_CLANGXX)
    message(WARNING "clang++ is missing (clang, libclang-rt-14-dev): the fuzz targets are not built or run")
    return()
endif()

set(QUILLET_FUZZ_TEST_SECONDS 10 CACHE STRING "How long each fuzz target runs as part of the tests")

include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)

set(QUILLET_FUZZ_BUILD_DIR "${CMAKE_BINARY_DIR}/fuzz")
ExternalProject_Add(quillet_fuzzers
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/fuzz"
    BINARY_DIR "${QUILLET_FUZZ_BUILD_DIR}"
    PREFIX "${CMAKE_BINARY_DIR}/fuzz-steps"
    CMAKE_CACHE_ARGS
        -DCMAKE_CXX_COMPILER:FILEPATH=${QUILLET_CLANGXX}
        -DCMAKE_BUILD_TYPE:STRING=RelWithDebInfo
        -DCMAKE_PREFIX_PATH:STRING=${CMAKE_PREFIX_PATH}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND ""
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON
)

foreach(name IN LISTS QUILLET_FUZZ_TARGETS)
    add_test(NAME fuzz.${name}
             COMMAND ${CMAKE_COMMAND}
                     -DFUZZER=${QUILLET_FUZZ_BUILD_DIR}/fuzz_${name}
                     -DCORPUS=${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}
                     -DSCRATCH=${CMAKE_BINARY_DIR}/fuzz-runs/test-${name}
                     -DSECONDS=${QUILLET_FUZZ_TEST_SECONDS}
                     -P ${PROJECT_SOURCE_DIR}/fuzz/run.cmake)
    math(EXPR timeout "${QUILLET_FUZZ_TEST_SECONDS} * 2 + 60")
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT ${timeout} LABELS fuzz)
endforeach()
