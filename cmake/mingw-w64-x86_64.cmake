# Cross-compiles for 64-bit Windows with MinGW-w64 (the -posix thread model of
# Debian's g++-mingw-w64-x86-64-posix). Programs are linked statically, so they
# run under Wine without hunting for the compiler's DLLs, and they are run
# through scripts/wine-run, which keeps a Wine prefix inside the build folder.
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

# libgcc, libstdc++ and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(QUILLET_WINE NAMES wine wine64 wine-stable)
    if(QUILLET_WINE)
        get_filename_component(QUILLET_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLET_WINE_RUN};${CMAKE_BINARY_DIR}/wine-prefix")
    endif()
endif()
