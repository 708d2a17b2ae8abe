// What a screen reader needs of a line edit that Qt leaves out: a name for
// its clear button, and a first focus it does not take for a cursor moving.
#pragma once

#include <QString>

class QLineEdit;

namespace accessibility {

// Names the field's clear button (shown while it holds text), which has no
// text of its own.
void nameClearButton(QLineEdit& field, const QString& name);

// For a field hidden until it is needed: a line edit tells where its cursor
// is the first time it moves, just before it tells of the focus, and a
// screen reader then takes the first focus for the cursor moving and says
// nothing. Told now, while the field is out of sight.
void tellCursorBeforeShowing(QLineEdit& field);

} // namespace accessibility

namespace accessibility {

// Menu commands tell a screen reader their shortcut (Ctrl+Q with
// Afsluiten), which Qt's own menu items leave out. Once per program.
void tellShortcutsOfMenuCommands();

} // namespace accessibility
