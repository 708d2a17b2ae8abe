/*
 * Builds the key lists of the program's commands and binds such a list to a function.
 */
#include "windows/keys.h"

#include <QShortcut>
#include <QWidget>

namespace keys {

QList<QKeySequence> standardAnd(QKeySequence::StandardKey standard, const QKeySequence& common)
{
    QList<QKeySequence> all = QKeySequence::keyBindings(standard);
    // A key listed twice would give two equal shortcuts in onKeys(), which Qt treats as ambiguous
    // and does not activate.
    if (!all.contains(common))
        all.append(common);
    return all;
}

QList<QKeySequence> quit()
{
    return standardAnd(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

QList<QKeySequence> newNote()
{
    // Nothing is added here, so the list is empty where the platform has no such key.
    return QKeySequence::keyBindings(QKeySequence::New);
}

QList<QKeySequence> about()
{
    return standardAnd(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1));
}

QList<QKeySequence> rename()
{
    return {QKeySequence(Qt::Key_F2)};
}

QList<QKeySequence> find()
{
    return standardAnd(QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::Key_F));
}

void onKeys(QWidget* window, const QList<QKeySequence>& keys, const std::function<void()>& command)
{
    for (const QKeySequence& key : keys) {
        // The window owns the shortcut, so key and connection last as long as it does; whatever
        // the command captures must last too.
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, command);
    }
}

} // namespace keys
