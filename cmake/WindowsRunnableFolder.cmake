# Lays out the runnable folder of the Windows program (cmake -P, at build
# time): the program, the plug-ins Qt loads at run time, each in the folder
# of its kind (platforms/, styles/), and every DLL that these import and that
# Windows does not bring, found in their import tables recursively by
# file(GET_RUNTIME_DEPENDENCIES). Nothing else stays in the folder.
#
#   -DPROGRAM=<quillet.exe> -DPLUGINS=<plug-in DLLs> -DDLL_DIRS=<folders with
#   the DLLs to ship> -DOBJDUMP=<objdump for PE> -DSTRIP=<strip for PE>
#   -DFOLDER=<the folder to lay out>
#
# Beside the folder: <folder>-files.nsh, its files for the installer, and
# <folder>.stamp, touched whenever the folder changed.
#
# An import that is not found in DLL_DIRS is taken for a part of Windows and
# listed, so that the build log shows what the program expects of the system
# (the tests under Wine start the program from the folder alone).
# The program and the compiler's run-time DLLs are stripped of their symbols;
# Qt's DLLs are shipped unchanged.
cmake_minimum_required(VERSION 3.25)

foreach(required IN ITEMS PROGRAM PLUGINS DLL_DIRS OBJDUMP STRIP FOLDER)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "WindowsRunnableFolder.cmake needs -D${required}=...")
    endif()
endforeach()

# Lists are passed joined by "|", as a build command line keeps them whole.
string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
string(REPLACE "|" ";" DLL_DIRS "${DLL_DIRS}")

# Every DLL that could be shipped, as a link under its name in lower case in
# a folder beside the runnable folder (the first of DLL_DIRS to have a name
# wins). Windows compares names without regard to case, and import tables
# spell them as they like ("QT6CORE.dll", "Qt6Core.dll"); CMake 3.25's
# file(GET_RUNTIME_DEPENDENCIES) looks each import up by its lower-case name
# alone, so that on a file system that tells case apart it would never find
# Qt6Core.dll in Qt's own bin/ (it reports "qt6core.dll" as unresolved).
set(candidates_folder "${FOLDER}-dlls")
file(REMOVE_RECURSE "${candidates_folder}")
file(MAKE_DIRECTORY "${candidates_folder}")
foreach(dir IN LISTS DLL_DIRS)
    file(GLOB candidates "${dir}/*.dll")
    foreach(candidate IN LISTS candidates)
        cmake_path(GET candidate FILENAME name)
        string(TOLOWER "${name}" key)
        if(NOT IS_SYMLINK "${candidates_folder}/${key}")
            file(CREATE_LINK "${candidate}" "${candidates_folder}/${key}" SYMBOLIC)
        endif()
    endforeach()
endforeach()

# What the program and the plug-ins import, recursively, found among them.
# CMake looks in each file's own folder first; a name that it finds as two
# different files stops the build.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES "${PROGRAM}"
    MODULES ${PLUGINS}
    DIRECTORIES "${candidates_folder}"
    RESOLVED_DEPENDENCIES_VAR found_dlls
    UNRESOLVED_DEPENDENCIES_VAR system_dlls)
set(shipped_dlls "")
foreach(dll IN LISTS found_dlls)
    cmake_path(GET dll PARENT_PATH dll_folder)
    if(dll_folder STREQUAL candidates_folder)
        file(READ_SYMLINK "${dll}" dll)
    endif()
    list(APPEND shipped_dlls "${dll}")
endforeach()
file(REMOVE_RECURSE "${candidates_folder}")
list(TRANSFORM system_dlls TOLOWER)
list(REMOVE_DUPLICATES system_dlls)
list(SORT system_dlls)
list(JOIN system_dlls " " system_list)
message(STATUS "Runnable folder: expects of Windows ${system_list}")

# What goes where: "<path in the folder>|<source>|<strip or keep>".
cmake_path(GET PROGRAM FILENAME program_name)
set(layout "${program_name}|${PROGRAM}|strip")
foreach(plugin IN LISTS PLUGINS)
    cmake_path(GET plugin PARENT_PATH kind_folder)
    cmake_path(GET kind_folder FILENAME kind)
    cmake_path(GET plugin FILENAME name)
    list(APPEND layout "${kind}/${name}|${plugin}|keep")
endforeach()
foreach(dll IN LISTS shipped_dlls)
    cmake_path(GET dll FILENAME name)
    # Qt's own DLLs as built; the compiler's run-time without its symbols.
    if(name MATCHES "^Qt6")
        list(APPEND layout "${name}|${dll}|keep")
    else()
        list(APPEND layout "${name}|${dll}|strip")
    endif()
endforeach()

set(wanted "")
set(changed OFF)
foreach(entry IN LISTS layout)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 relative)
    list(GET entry 1 source)
    list(GET entry 2 treatment)
    list(APPEND wanted "${relative}")
    set(target "${FOLDER}/${relative}")
    # Copied again only when the source is newer, so that a build that changes
    # nothing leaves the folder as it is.
    if(EXISTS "${target}" AND NOT "${source}" IS_NEWER_THAN "${target}")
        continue()
    endif()
    cmake_path(GET target PARENT_PATH target_folder)
    file(MAKE_DIRECTORY "${target_folder}")
    if(treatment STREQUAL "strip")
        execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${target}" "${source}" COMMAND_ERROR_IS_FATAL ANY)
    else()
        file(COPY_FILE "${source}" "${target}")
    endif()
    file(TOUCH_NOCREATE "${target}")
    set(changed ON)
endforeach()

# Nothing else: whatever an earlier layout left goes.
file(GLOB_RECURSE present RELATIVE "${FOLDER}" LIST_DIRECTORIES false "${FOLDER}/*")
foreach(relative IN LISTS present)
    if(NOT relative IN_LIST wanted)
        file(REMOVE "${FOLDER}/${relative}")
        set(changed ON)
    endif()
endforeach()
file(GLOB kind_folders LIST_DIRECTORIES true "${FOLDER}/*")
foreach(kind_folder IN LISTS kind_folders)
    file(GLOB left "${kind_folder}/*")
    if(IS_DIRECTORY "${kind_folder}" AND NOT left)
        file(REMOVE_RECURSE "${kind_folder}")
    endif()
endforeach()
list(SORT wanted)
list(JOIN wanted " " wanted_list)
message(STATUS "Runnable folder ${FOLDER}: ${wanted_list}")

# The same list for the installer (packaging/windows/quillet.nsi): which
# files it installs, and which its uninstaller removes, one by one.
set(install_lines "!macro QuilletInstallFiles")
set(remove_lines "!macro QuilletRemoveFiles")
set(subfolders "")
foreach(relative IN LISTS wanted)
    cmake_path(GET relative PARENT_PATH subfolder)
    string(REPLACE "/" "\\" windows_relative "${relative}")
    string(REPLACE "/" "\\" windows_subfolder "${subfolder}")
    set(destination "$INSTDIR")
    if(subfolder)
        string(APPEND destination "\\${windows_subfolder}")
        list(APPEND subfolders "${windows_subfolder}")
    endif()
    list(APPEND install_lines "  SetOutPath \"${destination}\"" "  File \"${FOLDER}/${relative}\"")
    list(APPEND remove_lines "  Delete \"$INSTDIR\\${windows_relative}\"")
endforeach()
list(REMOVE_DUPLICATES subfolders)
foreach(subfolder IN LISTS subfolders)
    list(APPEND remove_lines "  RMDir \"$INSTDIR\\${subfolder}\"")
endforeach()
list(APPEND install_lines "  SetOutPath \"$INSTDIR\"" "!macroend")
list(APPEND remove_lines "!macroend")
list(JOIN install_lines "\n" install_text)
list(JOIN remove_lines "\n" remove_text)
file(CONFIGURE OUTPUT "${FOLDER}-files.nsh" CONTENT "; Made by WindowsRunnableFolder.cmake from the runnable folder.\n${install_text}\n${remove_text}\n")

# Newer whenever the folder changed: what is made from the folder (the zip,
# the installer) depends on it.
if(changed OR NOT EXISTS "${FOLDER}.stamp" OR "${FOLDER}-files.nsh" IS_NEWER_THAN "${FOLDER}.stamp")
    file(TOUCH "${FOLDER}.stamp")
endif()
