# A Windows cross build without Qt for Windows: only the note store and its
# tests are built. The window tests show up in CTest's summary as skipped,
# saying how to get them.
set(QUILLET_GET_WINDOWS_QT
    "Qt for Windows is not in ${QUILLET_WINDOWS_QT}: `make test` unpacks it there from ../shared/qt6-mingw-6.4.2.tar.xz, or build it with scripts/build-qt-windows (about an hour)")
message(STATUS "Only the note store is built for Windows. ${QUILLET_GET_WINDOWS_QT}")
if(BUILD_TESTING)
    add_test(NAME wine.gui.skipped COMMAND sh -c "echo \"$1\"; exit 77" sh "${QUILLET_GET_WINDOWS_QT}")
    set_tests_properties(wine.gui.skipped PROPERTIES SKIP_RETURN_CODE 77 LABELS gui)
endif()
