// The start-up limit: a bare main window with a menu and a list view over a
// string list model, filled from the limit's folder walk, that exits after
// its first paint. The program's start-up does this much work and more.
#include "benchlimits.h"
#include "paintwatch.h"

#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QStringListModel>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    QMenuBar* menu = window.menuBar();
    menu->addMenu(QStringLiteral("Bestand"))->addAction(QStringLiteral("Afsluiten"));
    menu->addMenu(QStringLiteral("Notitie"))->addAction(QStringLiteral("Nieuw"));
    menu->addMenu(QStringLiteral("Over"))->addAction(QStringLiteral("Over"));
    auto* view = new QListView;
    view->setUniformItemSizes(true);
    QFont font = view->font();
    font.setPixelSize(20);
    view->setFont(font);
    auto* model = new QStringListModel(view);
    view->setModel(model);
    window.setCentralWidget(view);
    window.resize(316, 504 + menu->sizeHint().height());

    const std::vector<std::string> names = limits::walkNames("data");
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        list.append(QString::fromStdString(*it));
    model->setStringList(list);

    PaintWatch watch(view->viewport(), [] {
        QMetaObject::invokeMethod(
            qApp, [] {
                std::fflush(nullptr);
                std::_Exit(0);
            },
            Qt::QueuedConnection);
    });
    window.show();
    return QApplication::exec();
}
