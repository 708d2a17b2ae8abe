// Keyboard shortcuts by the platform's conventions: the platform's own keys
// for a standard command (QKeySequence's standard keys), with the key users
// of this program learn everywhere added where the platform has another.
#pragma once

#include <QKeySequence>
#include <QList>
#include <functional>

class QWidget;

namespace keys {

// The platform's keys for `standard`, and `common` too when it is not among them.
QList<QKeySequence> standardAnd(QKeySequence::StandardKey standard, const QKeySequence& common);

// The keys of the menu's commands, in every window that offers them.
QList<QKeySequence> quit(); // Bestand → Afsluiten: Ctrl+Q
QList<QKeySequence> newNote(); // Notitie → Nieuw: Ctrl+N
QList<QKeySequence> about(); // Over → Over: F1
QList<QKeySequence> rename(); // Notitie → Naam wijzigen: F2
QList<QKeySequence> find(); // Zoeken, and finding in a note: Ctrl+F

// Runs `command` when one of the keys is pressed while `window` is active.
void onKeys(QWidget* window, const QList<QKeySequence>& keys, const std::function<void()>& command);

} // namespace keys
