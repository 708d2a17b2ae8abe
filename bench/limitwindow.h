// The limits' main window in a process of their own: a menu and a list view
// (rows of one height, the program's font size) over a string list model, the
// size of the program's main window. Nothing of the program's code.
#pragma once

#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>
#include <QStringListModel>

#include <string>
#include <vector>

class LimitWindow {
public:
    LimitWindow()
    {
        QMenuBar* menu = window.menuBar();
        menu->addMenu(QStringLiteral("Bestand"))->addAction(QStringLiteral("Afsluiten"));
        menu->addMenu(QStringLiteral("Notitie"))->addAction(QStringLiteral("Nieuw"));
        menu->addMenu(QStringLiteral("Over"))->addAction(QStringLiteral("Over"));
        view = new QListView;
        view->setUniformItemSizes(true);
        QFont font = view->font();
        font.setPixelSize(20);
        view->setFont(font);
        model = new QStringListModel(view);
        view->setModel(model);
        window.setCentralWidget(view);
        window.resize(316, 504 + menu->sizeHint().height());
    }

    // Shows these names in the reverse of their order, as the list does.
    void showReversed(const std::vector<std::string>& names)
    {
        QStringList list;
        list.reserve(static_cast<qsizetype>(names.size()));
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            list.append(QString::fromStdString(*it));
        model->setStringList(list);
    }

    QMainWindow window;
    QListView* view;
    QStringListModel* model;
};
