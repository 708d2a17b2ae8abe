# The store tests and the window tests once more, built with AddressSanitizer
# and UndefinedBehaviorSanitizer (QUILLET_SANITIZE) in a build folder of their
# own (sanitize/ inside this one) on every build. Their tests join this
# build's CTest run under the names "asan.<name>", with the sanitizers set to
# stop at the first fault and LeakSanitizer on.
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING OR NOT BUILD_TESTING OR QUILLET_SANITIZE)
    return()
endif()

include(ExternalProject)

set(QUILLET_SANITIZE_BUILD_DIR "${CMAKE_BINARY_DIR}/sanitize")
set(sanitize_cache_args
    -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE:STRING=Debug
    -DCMAKE_PREFIX_PATH:STRING=${CMAKE_PREFIX_PATH}
    -DQUILLET_SANITIZE:BOOL=ON
    -DBUILD_TESTING:BOOL=ON
    # Nothing nested inside the nested build.
    -DQUILLET_WINE_TESTS:BOOL=OFF
    -DQUILLET_FUZZ_TESTS:BOOL=OFF
    -DQUILLET_SANITIZER_TESTS:BOOL=OFF
    -DQUILLET_BENCH:BOOL=OFF
)
if(DEFINED QUILLET_GTEST_SOURCE_DIR)
    list(APPEND sanitize_cache_args -DQUILLET_GTEST_SOURCE_DIR:PATH=${QUILLET_GTEST_SOURCE_DIR})
endif()

ExternalProject_Add(quillet_sanitized
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${QUILLET_SANITIZE_BUILD_DIR}"
    PREFIX "${CMAKE_BINARY_DIR}/sanitize-steps"
    CMAKE_CACHE_ARGS ${sanitize_cache_args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND ""
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON
)

# At test time the sanitized build lists its store and window tests (CTest's
# JSON listing of tests/store and tests/gui), and each is added here again
# with its command, folder and environment, the sanitizer settings on top.
# Until that build exists a stand-in test fails, so it never passes unnoticed.
set(QUILLET_SANITIZER_OPTIONS
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
)
set(sanitize_include_file "${CMAKE_BINARY_DIR}/sanitizer-tests.cmake")
file(CONFIGURE OUTPUT "${sanitize_include_file}" CONTENT [=[
set(sanitize_dir "@QUILLET_SANITIZE_BUILD_DIR@")
set(sanitizer_options "@QUILLET_SANITIZER_OPTIONS@")
if(NOT EXISTS "${sanitize_dir}/tests/store/CTestTestfile.cmake" OR
   NOT EXISTS "${sanitize_dir}/tests/gui/CTestTestfile.cmake")
    add_test(asan.NOT_BUILT asan.NOT_BUILT)
    return()
endif()
foreach(folder tests/store tests/gui)
    execute_process(
        COMMAND "@CMAKE_CTEST_COMMAND@" --show-only=json-v1
        WORKING_DIRECTORY "${sanitize_dir}/${folder}"
        OUTPUT_VARIABLE listing
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        add_test(asan.NOT_LISTED.${folder} asan.NOT_LISTED)
        continue()
    endif()
    string(JSON count LENGTH "${listing}" tests)
    if(count EQUAL 0)
        continue()
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name GET "${listing}" tests ${i} name)
        string(JSON argc ERROR_VARIABLE no_command LENGTH "${listing}" tests ${i} command)
        if(no_command)
            add_test(asan.${name} asan.NO_COMMAND)
            continue()
        endif()
        set(command)
        math(EXPR last_arg "${argc} - 1")
        foreach(a RANGE ${last_arg})
            string(JSON arg GET "${listing}" tests ${i} command ${a})
            list(APPEND command "${arg}")
        endforeach()
        set(environment ${sanitizer_options})
        set(folder_property "${sanitize_dir}/${folder}")
        set(timeout 300)
        set(skip_code)
        string(JSON nprops ERROR_VARIABLE no_props LENGTH "${listing}" tests ${i} properties)
        if(NOT no_props AND nprops GREATER 0)
            math(EXPR last_prop "${nprops} - 1")
            foreach(p RANGE ${last_prop})
                string(JSON pname GET "${listing}" tests ${i} properties ${p} name)
                if(pname STREQUAL "ENVIRONMENT")
                    string(JSON nvalues LENGTH "${listing}" tests ${i} properties ${p} value)
                    math(EXPR last_value "${nvalues} - 1")
                    foreach(v RANGE ${last_value})
                        string(JSON value GET "${listing}" tests ${i} properties ${p} value ${v})
                        list(APPEND environment "${value}")
                    endforeach()
                elseif(pname STREQUAL "WORKING_DIRECTORY")
                    string(JSON folder_property GET "${listing}" tests ${i} properties ${p} value)
                elseif(pname STREQUAL "TIMEOUT")
                    # The sanitizers make a test slower: three times its own limit.
                    string(JSON timeout GET "${listing}" tests ${i} properties ${p} value)
                    string(REGEX REPLACE "[.].*$" "" timeout "${timeout}")
                    math(EXPR timeout "${timeout} * 3")
                elseif(pname STREQUAL "SKIP_RETURN_CODE")
                    string(JSON skip_code GET "${listing}" tests ${i} properties ${p} value)
                endif()
            endforeach()
        endif()
        add_test(asan.${name} ${command})
        set_tests_properties(asan.${name} PROPERTIES
            ENVIRONMENT "${environment}"
            WORKING_DIRECTORY "${folder_property}"
            TIMEOUT ${timeout}
            LABELS sanitize)
        if(NOT skip_code STREQUAL "")
            set_tests_properties(asan.${name} PROPERTIES SKIP_RETURN_CODE ${skip_code})
        endif()
    endforeach()
endforeach()
]=] @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${sanitize_include_file}")
