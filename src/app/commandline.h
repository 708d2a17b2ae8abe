// The command line, read in full before any display is needed: --help and
// --version answered in Dutch, Qt's own options left for Qt, anything else
// refused. Without arguments nothing happens here and the program starts as
// it always did.
#pragma once

#include <QString>

#include <variant>

namespace commandline {

// Answered on the command line (help, version, a refusal, a check): the
// program ends with this status without ever needing a display.
struct Answered {
    int exitStatus;
};

// --show-error TEXT: the menu launcher's error, which nobody would see on
// standard error, shown in a message box instead of the windows.
struct ShowError {
    QString text;
};

// The windows start; Qt's own options are still in argv for QApplication.
struct StartWindows { };

using Request = std::variant<Answered, ShowError, StartWindows>;

// Reads the arguments before QApplication exists, so that a mistake is
// refused over ssh or in a build chroot as well, instead of Qt's platform
// plug-in aborting first. Qt's own options (-platform, -style, -session …)
// are recognised the way QApplication takes them out of argv and left there.
//
// Two forms serve the menu launcher, and only as the first argument:
//   --check-arguments ARG…  prints nothing; exit status 0 when ARG… would
//                           start the windows, 1 when they would be answered
//                           on the command line (so no notes folder is needed)
//   --show-error TEXT       TEXT alone, in an error box (see showError)
Request read(int& argc, char* argv[]);

// Shows the launcher's error in an error box and returns the exit status.
// Needs the QApplication.
int showError(const QString& text);

} // namespace commandline
