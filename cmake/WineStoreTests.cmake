# The note store tests on Windows semantics, as part of this (native) build:
# the store and its tests are cross-built with MinGW-w64 in a build folder of
# their own (wine-store/ inside this one) on every build, and their tests,
# run under Wine and named "wine.<suite>.<test>", join this build's CTest run,
# so one CTest summary counts the native and the Windows tests together.
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING OR NOT BUILD_TESTING)
    return()
endif()

find_program(QUILLET_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(QUILLET_WINE_PROGRAM NAMES wine wine64 wine-stable)
if(NOT QUILLET_MINGW_CXX OR NOT QUILLET_WINE_PROGRAM)
    message(WARNING "MinGW-w64 or Wine is missing (g++-mingw-w64-x86-64-posix, wine): "
                    "the Windows store tests are skipped")
    return()
endif()

include(ExternalProject)

set(QUILLET_WINE_BUILD_DIR "${CMAKE_BINARY_DIR}/wine-store")
set(wine_cache_args
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}
    -DQUILLET_STORE_ONLY:BOOL=ON
    -DBUILD_TESTING:BOOL=ON
)
if(DEFINED QUILLET_GTEST_SOURCE_DIR)
    list(APPEND wine_cache_args -DQUILLET_GTEST_SOURCE_DIR:PATH=${QUILLET_GTEST_SOURCE_DIR})
endif()

ExternalProject_Add(wine_store_tests
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${QUILLET_WINE_BUILD_DIR}"
    PREFIX "${CMAKE_BINARY_DIR}/wine-store-steps"
    CMAKE_CACHE_ARGS ${wine_cache_args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND ""
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON
)

# The cross build lists its tests once it has built them; until then a
# stand-in test fails, so a missing Windows build never passes unnoticed.
# (The file gtest_discover_tests writes for the target store_tests.)
set(wine_tests_file "${QUILLET_WINE_BUILD_DIR}/tests/store/store_tests[1]_include.cmake")
set(wine_include_file "${CMAKE_BINARY_DIR}/wine-store-tests.cmake")
file(CONFIGURE OUTPUT "${wine_include_file}" CONTENT [=[
if(EXISTS "@wine_tests_file@")
    include("@wine_tests_file@")
else()
    add_test(wine.NOT_BUILT wine.NOT_BUILT)
endif()
]=] @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${wine_include_file}")
