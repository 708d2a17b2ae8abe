# The Windows program as it ships, cross-built here:
#
# - build/<preset>/Quillet/, the runnable folder (built with the program):
#   quillet.exe with exactly the DLLs and plug-ins it loads
#   (cmake/WindowsRunnableFolder.cmake finds them);
# - quillet-launcher.exe, which the Start-menu shortcut starts: it makes the
#   folder Quillet in the user's Documents folder and starts the program
#   there;
# - `package-windows`: quillet-<version>-windows-x64.zip of the runnable
#   folder, and quillet-<version>-setup.exe, the installer (NSIS's makensis,
#   packaging/windows/quillet.nsi).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsRuntime.cmake)

set(QUILLET_RUNNABLE_FOLDER ${PROJECT_BINARY_DIR}/Quillet)
set(runnable_stamp ${QUILLET_RUNNABLE_FOLDER}.stamp)

# The plug-ins Qt loads at run time: the platform (the Windows desktop) and
# the style that Qt picks on Windows. The program shows PNG pictures only,
# which Qt reads without a plug-in. tests/wine checks that the program loads
# each shipped file and nothing from elsewhere.
set(runtime_plugins Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin)
set(plugin_files "")
foreach(plugin IN LISTS runtime_plugins)
    list(APPEND plugin_files "$<TARGET_FILE:${plugin}>")
endforeach()
# Lists go to the script joined by "|": a command line would split them at ";".
list(JOIN plugin_files "|" plugin_files)
list(JOIN QUILLET_COMPILER_DLL_DIRS "|" compiler_dll_dirs)

add_custom_target(quillet_runnable_folder ALL
    COMMAND ${CMAKE_COMMAND}
        -DPROGRAM=$<TARGET_FILE:quillet>
        "-DPLUGINS=${plugin_files}"
        "-DDLL_DIRS=$<TARGET_FILE_DIR:Qt6::Core>|${compiler_dll_dirs}"
        -DOBJDUMP=${CMAKE_OBJDUMP}
        -DSTRIP=${CMAKE_STRIP}
        -DFOLDER=${QUILLET_RUNNABLE_FOLDER}
        -P ${CMAKE_CURRENT_LIST_DIR}/WindowsRunnableFolder.cmake
    BYPRODUCTS ${runnable_stamp} ${QUILLET_RUNNABLE_FOLDER}-files.nsh
    DEPENDS quillet
    COMMENT "Laying out the runnable folder ${QUILLET_RUNNABLE_FOLDER}"
    VERBATIM)

# The Start-menu shortcut's program: Windows API only, the compiler's
# libraries linked in, no console window.
add_executable(quillet-launcher WIN32 ${PROJECT_SOURCE_DIR}/packaging/windows/quillet-launcher.cpp)
target_compile_options(quillet-launcher PRIVATE -Wall -Wextra)
target_compile_definitions(quillet-launcher PRIVATE UNICODE _UNICODE)
target_link_options(quillet-launcher PRIVATE -static -municode)
target_link_libraries(quillet-launcher PRIVATE shell32 ole32)
set_target_properties(quillet-launcher PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/launcher
    AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# --- package-windows: the zip and the installer ------------------------------
# Made again only when the runnable folder or the installer's own parts
# changed. Part of every build when the tests are built: one of them installs
# the program under Wine.
set(QUILLET_WINDOWS_PACKAGE_BASE quillet-${PROJECT_VERSION})
set(QUILLET_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${QUILLET_WINDOWS_PACKAGE_BASE}-windows-x64.zip)
set(QUILLET_WINDOWS_SETUP ${PROJECT_BINARY_DIR}/${QUILLET_WINDOWS_PACKAGE_BASE}-setup.exe)

add_custom_command(OUTPUT ${QUILLET_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUILLET_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${QUILLET_WINDOWS_ZIP} --format=zip Quillet
    DEPENDS ${runnable_stamp}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Zipping the runnable folder into ${QUILLET_WINDOWS_ZIP}"
    VERBATIM)
set(package_outputs ${QUILLET_WINDOWS_ZIP})

find_program(QUILLET_MAKENSIS makensis)
if(QUILLET_MAKENSIS)
    set(installer_script ${PROJECT_SOURCE_DIR}/packaging/windows/quillet.nsi)
    set(third_party ${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY.txt)
    set(icon ${PROJECT_SOURCE_DIR}/resources/quillet.ico)
    add_custom_command(OUTPUT ${QUILLET_WINDOWS_SETUP}
        COMMAND ${QUILLET_MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION}
            -DVERSION_QUAD=${PROJECT_VERSION}.0
            -DPUBLISHER=${CPACK_PACKAGE_VENDOR}
            -DFILES=${QUILLET_RUNNABLE_FOLDER}-files.nsh
            -DLAUNCHER=$<TARGET_FILE:quillet-launcher>
            -DICON=${icon}
            -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE
            -DTHIRD_PARTY=${third_party}
            -DOUTFILE=${QUILLET_WINDOWS_SETUP}
            ${installer_script}
        DEPENDS ${runnable_stamp} quillet-launcher ${installer_script} ${third_party} ${icon}
                ${PROJECT_SOURCE_DIR}/LICENSE
        COMMENT "Building the installer ${QUILLET_WINDOWS_SETUP}"
        VERBATIM)
    list(APPEND package_outputs ${QUILLET_WINDOWS_SETUP})
else()
    message(STATUS "makensis (package nsis) is missing: package-windows makes the zip only")
endif()

if(BUILD_TESTING)
    set(package_in_all ALL)
endif()
add_custom_target(package-windows ${package_in_all} DEPENDS ${package_outputs})
add_dependencies(package-windows quillet_runnable_folder)
