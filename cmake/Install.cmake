# Installing Quillet like any other desktop program.
#
# Linux: the program, its manual page, the launcher the desktop menu starts,
# its desktop entry, its AppStream metadata and its icons in the hicolor
# theme, the package's copyright and changelog, under the usual GNU folders;
# CPack turns that tree into a Debian package (`make package`).
# Windows: the icon and the version information go into the executable.
# Built on Windows itself, installing puts the Qt libraries and plug-ins next
# to it (windeployqt); cross-built here, the runnable folder, the zip and the
# installer come from cmake/WindowsPackage.cmake.
include(GNUInstallDirs)

# The reverse-DNS name under which the desktop knows the program: the desktop
# entry, the metadata and the icons all carry it.
set(QUILLET_APP_ID nl.quillet.quillet)
# Every size the artwork is drawn at (resources/icons/quillet-<size>.png).
set(QUILLET_ICON_SIZES 16 32 48 64 128 256)

# The program's own libraries are static and Qt comes from the system, so the
# installed program needs no run path (qt_standard_project_setup would give it
# $ORIGIN/../lib, and a Debian package must not carry one).
set_target_properties(quillet PROPERTIES INSTALL_RPATH "")
install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    # The desktop menu starts Quillet through this launcher, which makes the
    # folder Quillet in the user's documents folder and starts the program
    # there. It finds the program from its own place in the installed tree.
    set(QUILLET_LAUNCHER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/quillet)
    cmake_path(RELATIVE_PATH CMAKE_INSTALL_BINDIR BASE_DIRECTORY ${QUILLET_LAUNCHER_DIR}
               OUTPUT_VARIABLE QUILLET_LAUNCHER_TO_BINDIR)
    set(QUILLET_LAUNCHER_TO_PROGRAM ${QUILLET_LAUNCHER_TO_BINDIR}/quillet)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/quillet-launcher.in
                   ${PROJECT_BINARY_DIR}/quillet-launcher @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/quillet-launcher DESTINATION ${QUILLET_LAUNCHER_DIR})

    # The desktop entry names the launcher by its full path, which is known
    # only when installing: cpack and `cmake --install --prefix` choose the
    # prefix then.
    string(CONFIGURE [[
        set(QUILLET_LAUNCHER "@QUILLET_LAUNCHER_DIR@/quillet-launcher")
        cmake_path(ABSOLUTE_PATH QUILLET_LAUNCHER BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
        configure_file("@PROJECT_SOURCE_DIR@/resources/@QUILLET_APP_ID@.desktop.in"
                       "@PROJECT_BINARY_DIR@/install/@QUILLET_APP_ID@.desktop" @ONLY)
        file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications"
             TYPE FILE FILES "@PROJECT_BINARY_DIR@/install/@QUILLET_APP_ID@.desktop")
    ]] install_desktop_entry @ONLY)
    install(CODE "${install_desktop_entry}")
    install(FILES ${PROJECT_SOURCE_DIR}/resources/${QUILLET_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size IN LISTS QUILLET_ICON_SIZES)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/quillet-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${QUILLET_APP_ID}.png)
    endforeach()
    # The drawing the larger sizes come from, for every size in between.
    install(FILES ${PROJECT_SOURCE_DIR}/resources/logo.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${QUILLET_APP_ID}.svg)

    # The manual page and the changelog compressed as Debian wants them:
    # gzip -9, without a name or time stamp, so every build gives the same bytes.
    find_program(QUILLET_GZIP gzip REQUIRED)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/quillet.1.in
                   ${PROJECT_BINARY_DIR}/packaging/quillet.1 @ONLY)
    set(compressed_dir ${PROJECT_BINARY_DIR}/packaging/compressed)
    set(compressed_docs "")
    foreach(doc IN ITEMS ${PROJECT_BINARY_DIR}/packaging/quillet.1 ${PROJECT_SOURCE_DIR}/packaging/changelog)
        cmake_path(GET doc FILENAME name)
        add_custom_command(OUTPUT ${compressed_dir}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${compressed_dir}/${name}
            COMMAND ${QUILLET_GZIP} -9 -n -f ${compressed_dir}/${name}
            DEPENDS ${doc}
            COMMENT "Compressing ${name}"
            VERBATIM)
        list(APPEND compressed_docs ${compressed_dir}/${name}.gz)
    endforeach()
    add_custom_target(quillet_docs ALL DEPENDS ${compressed_docs})
    install(FILES ${compressed_dir}/quillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # Debian's names: /usr/share/doc/<package>/{copyright,changelog.gz}.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${compressed_dir}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillet)
endif()

if(WIN32)
    # Icon and VERSIONINFO (file and product version from the project's version).
    set(QUILLET_RC_ICON "${PROJECT_SOURCE_DIR}/resources/quillet.ico")
    configure_file(${PROJECT_SOURCE_DIR}/resources/quillet.rc.in
                   ${PROJECT_BINARY_DIR}/quillet.rc @ONLY)
    target_sources(quillet PRIVATE ${PROJECT_BINARY_DIR}/quillet.rc)

    # windeployqt on the installed program: the Qt DLLs, the platform plug-in
    # and a qt.conf beside quillet.exe. Qt skips it by itself (with a message)
    # for a static Qt or a cross build, where there is nothing to deploy.
    qt_generate_deploy_app_script(
        TARGET quillet
        FILENAME_VARIABLE quillet_deploy_script
        NO_UNSUPPORTED_PLATFORM_ERROR)
    install(SCRIPT ${quillet_deploy_script})
endif()

# --- Packages -----------------------------------------------------------------
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillet-ontwikkelaars")
set(CPACK_PACKAGE_CONTACT "Quillet-ontwikkelaars <ontwikkelaars@quillet.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The package's long description, one line per line of the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quillet is een klein notitieprogramma met een Nederlandstalige bediening."
    "Elke notitie is een gewoon UTF-8-tekstbestand in de map data onder de map"
    "waarin het programma start: vanuit het menu is dat de map Quillet in de map"
    "Documenten, vanuit een terminal de huidige map. Er is geen database en geen"
    "instellingenbestand: de notities zijn met elk ander programma te lezen, te"
    "bewerken en te bewaren.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries the program links, found by dpkg-shlibdeps (dpkg-dev).
# Qt's X11 platform plug-in, which Qt loads at run time, comes with libqt6gui6;
# its Wayland plug-in has a package of its own, without which Qt falls back on
# X11 (XWayland) in a Wayland session.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# `make package_source`: the sources without build trees or version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")

include(CPack)

# Windows, cross-built here: the runnable folder, the zip and the installer.
if(WIN32 AND CMAKE_CROSSCOMPILING)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
endif()
