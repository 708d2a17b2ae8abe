# The hardening a distribution expects of a Linux program: fortified libc
# calls, stack protection, a read-only relocation table bound at start-up and
# a position-independent executable. Applies to every target defined after
# the include. Other systems (the MinGW-w64 cross build) keep their defaults.
include_guard(GLOBAL)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux"
   OR NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# _FORTIFY_SOURCE works only in optimised code (glibc warns otherwise), and
# the sanitizers replace the very calls it checks. Undefined first: some
# compilers set a level of their own, and a second definition is a warning.
if(NOT QUILLET_SANITIZE)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
