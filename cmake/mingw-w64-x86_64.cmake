# Cross-compiles for 64-bit Windows with MinGW-w64 (the -posix thread model of
# Debian's g++-mingw-w64-x86-64-posix), with Qt for Windows when there is one.
#
# QUILLET_WINDOWS_QT names a Qt prefix built for Windows with this compiler
# (make test unpacks one into build/qt6-mingw, scripts/build-qt-windows builds
# one). When it holds Qt, the whole program is built: Qt's CMake packages are
# found in it, and its tools (moc, uic, rcc) are the host's own Qt, found with
# the host's qtpaths. Without it only the note store and its tests are built.
# Programs run through scripts/wine-run, which keeps a Wine prefix inside the
# build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLET_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QUILLET_MINGW_TRIPLE}-gcc-posix ${QUILLET_MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${QUILLET_MINGW_TRIPLE}-g++-posix ${QUILLET_MINGW_TRIPLE}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${QUILLET_MINGW_TRIPLE}-windres windres)
if(NOT CMAKE_CXX_COMPILER)
    message(FATAL_ERROR "MinGW-w64 is missing: install g++-mingw-w64-x86-64-posix")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QUILLET_WINDOWS_QT "" CACHE PATH "Qt for Windows (MinGW-w64) prefix; empty or missing: the note store alone")
set(QUILLET_WINDOWS_QT_FOUND OFF)
if(QUILLET_WINDOWS_QT AND EXISTS "${QUILLET_WINDOWS_QT}/lib/cmake/Qt6/Qt6Config.cmake")
    set(QUILLET_WINDOWS_QT_FOUND ON)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QUILLET_WINDOWS_QT}")
    list(APPEND CMAKE_PREFIX_PATH "${QUILLET_WINDOWS_QT}")

    # The host's Qt of the same version supplies the tools and Qt's own Dutch texts.
    find_program(QUILLET_HOST_QTPATHS NAMES qtpaths6 qtpaths)
    if(NOT QUILLET_HOST_QTPATHS)
        message(FATAL_ERROR "The host's Qt 6 tools are missing: install qt6-base-dev-tools")
    endif()
    foreach(query IN ITEMS QT_HOST_PREFIX QT_HOST_LIBS QT_INSTALL_TRANSLATIONS)
        execute_process(COMMAND "${QUILLET_HOST_QTPATHS}" --query ${query}
                        OUTPUT_VARIABLE QUILLET_HOST_${query} OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    set(QT_HOST_PATH "${QUILLET_HOST_QT_HOST_PREFIX}" CACHE PATH "The host's Qt, whose tools build for Windows")
    set(QT_HOST_PATH_CMAKE_DIR "${QUILLET_HOST_QT_HOST_LIBS}/cmake" CACHE PATH "The host Qt's CMake packages")
    find_file(QUILLET_QTBASE_NL qtbase_nl.qm
              PATHS "${QUILLET_HOST_QT_INSTALL_TRANSLATIONS}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(QUILLET_WINE NAMES wine wine64 wine-stable)
    if(QUILLET_WINE)
        get_filename_component(QUILLET_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLET_WINE_RUN};${CMAKE_BINARY_DIR}/wine-prefix")
    endif()
endif()
