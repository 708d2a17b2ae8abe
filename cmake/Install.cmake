# Installing Quillet like any other desktop program.
#
# Linux: the program, its desktop entry, its AppStream metadata and its icons
# in the hicolor theme, under the usual GNU folders; CPack turns that tree into
# a Debian package (`make package`).
# Windows: the icon and the version information go into the executable, and
# installing puts the Qt libraries and plug-ins next to it (windeployqt).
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
    install(FILES ${PROJECT_SOURCE_DIR}/resources/${QUILLET_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
    "waarin het programma start. Er is geen database en geen instellingenbestand:"
    "de notities zijn met elk ander programma te lezen, te bewerken en te bewaren.")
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
# Qt's X11 platform plug-in, which Qt loads at run time, comes with libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# `make package_source`: the sources without build trees or version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.cache/")

include(CPack)
