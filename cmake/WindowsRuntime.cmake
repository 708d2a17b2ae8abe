# Where a program built here for Windows finds the DLLs it loads besides the
# system's: Qt's folder of DLLs and the folders the compiler takes its own
# libraries from (libstdc++, libgcc, winpthread). The tests under Wine search
# them (scripts/wine-run's QUILLET_WINE_DLLS); the runnable folder is laid out
# from them.

# The compiler's library folders, as it reports them (-print-search-dirs).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs
                OUTPUT_VARIABLE search_dirs COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "(^|\n)libraries: =([^\n]*)" libraries_line "${search_dirs}")
string(REPLACE ":" ";" compiler_library_dirs "${CMAKE_MATCH_2}")
set(QUILLET_COMPILER_DLL_DIRS "")
foreach(dir IN LISTS compiler_library_dirs)
    if(IS_DIRECTORY "${dir}")
        file(REAL_PATH "${dir}" dir)
        list(APPEND QUILLET_COMPILER_DLL_DIRS "${dir}")
    endif()
endforeach()
list(REMOVE_DUPLICATES QUILLET_COMPILER_DLL_DIRS)

# Qt's DLLs, then the compiler's, joined by ":" for scripts/wine-run.
list(JOIN QUILLET_COMPILER_DLL_DIRS ":" compiler_dll_path)
set(QUILLET_WINE_DLLS "$<TARGET_FILE_DIR:Qt6::Core>:${compiler_dll_path}")
