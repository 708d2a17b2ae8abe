# Lays out the runnable folder of the Windows program (cmake -P, at build
# time): the program, the plug-ins Qt loads at run time, each in the folder
# of its kind (platforms/, styles/), and every DLL that these import and that
# Windows does not bring, found by walking their import tables recursively.
# Nothing else stays in the folder.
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

# Every DLL that could be shipped, by its name in lower case: Windows
# compares names without regard to case, and import tables spell them as
# they like ("QT6CORE.dll", "Qt6Core.dll").
foreach(dir IN LISTS DLL_DIRS)
    file(GLOB candidates "${dir}/*.dll")
    foreach(candidate IN LISTS candidates)
        cmake_path(GET candidate FILENAME name)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED available_${key})
            set(available_${key} "${candidate}")
        endif()
    endforeach()
endforeach()

# The names in a PE file's import table.
function(imports_of file out)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
    list(TRANSFORM lines REPLACE "^DLL Name: " "")
    list(TRANSFORM lines STRIP)
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Walks the import tables from the program and the plug-ins: each name is
# looked at once, so the walk ends.
set(to_visit "${PROGRAM}" ${PLUGINS})
set(seen "")
set(shipped_dlls "")
set(system_dlls "")
while(to_visit)
    list(POP_FRONT to_visit file)
    imports_of("${file}" imports)
    foreach(name IN LISTS imports)
        string(TOLOWER "${name}" key)
        if(key IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${key}")
        if(DEFINED available_${key})
            list(APPEND shipped_dlls "${available_${key}}")
            list(APPEND to_visit "${available_${key}}")
        else()
            list(APPEND system_dlls "${key}")
        endif()
    endforeach()
endwhile()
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
