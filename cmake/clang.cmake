# Compiles with clang, whose runtime brings libFuzzer (the fuzz preset):
# Debian's clang package installs clang++, clang-14 alone clang++-14.
find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14)
if(NOT CMAKE_CXX_COMPILER)
    message(FATAL_ERROR "clang is missing: install clang and libclang-rt-14-dev")
endif()
