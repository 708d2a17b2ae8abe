// The program's own start-up, ended after the first paint of the note list:
// the same steps as the program's main(), with a paint watch installed on
// the list from here. The shipped program has no such switch. Prints the
// number of notes the painted list shows, which the driver compares with
// the limit's.
#include "paintwatch.h"

#include "app/startup.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QListView>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    startup::prepareApplication(app);
    startup::Windows windows;
    // Leave as soon as the list has been painted: start-up is what is timed,
    // not the teardown.
    const QListView* list = windows.mainWindow().findChild<QListView*>(QStringLiteral("noteList"));
    PaintWatch watch(list->viewport(), [list] {
        const int listed = list->model()->rowCount();
        QMetaObject::invokeMethod(
            qApp,
            [listed] {
                std::printf("%d\n", listed);
                std::fflush(nullptr);
                std::_Exit(0);
            },
            Qt::QueuedConnection);
    });
    windows.start();
    return QApplication::exec();
}
