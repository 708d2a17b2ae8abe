#include "keys.h"

#include <QShortcut>
#include <QWidget>

namespace keys {

QList<QKeySequence> standardAnd(QKeySequence::StandardKey standard, const QKeySequence& common)
{
    QList<QKeySequence> all = QKeySequence::keyBindings(standard);
    if (!all.contains(common))
        all.append(common);
    return all;
}

void onKeys(QWidget* window, const QList<QKeySequence>& keys, const std::function<void()>& command)
{
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, command);
    }
}

} // namespace keys
