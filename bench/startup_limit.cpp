// The start-up limit: a bare main window with a menu and a list view over a
// string list model, filled from the limit's folder walk, that exits after
// its first paint. The program's start-up does this much work and more.
// Prints the number of names listed, which the driver compares with the
// program's.
#include "benchlimits.h"
#include "limitwindow.h"
#include "paintwatch.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    LimitWindow limit;
    limit.showReversed(limits::walkNames("data"));

    PaintWatch watch(limit.view->viewport(), [&limit] {
        const int listed = limit.model->rowCount();
        QMetaObject::invokeMethod(
            qApp,
            [listed] {
                std::printf("%d\n", listed);
                std::fflush(nullptr);
                std::_Exit(0);
            },
            Qt::QueuedConnection);
    });
    limit.window.show();
    return QApplication::exec();
}
