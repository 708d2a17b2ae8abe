// The command line: --help and --version answered in Dutch, anything else
// refused before a window opens. Without arguments nothing happens here and
// the program starts as it always did.
#pragma once

#include <QStringList>

#include <optional>

namespace commandline {

// Both return the exit status when the arguments ask for text instead of the
// windows, or cannot be understood; std::nullopt when the windows should start.
//
// The arguments are read twice. First before QApplication exists, so that
// --help and --version answer without a display (over ssh, in a build
// chroot): arguments not understood there are left alone, since they may be
// Qt's own (-platform, -style, -session …), which only QApplication
// recognises and takes out. Then on what QApplication left, where anything
// still unknown is refused.
std::optional<int> answerBeforeDisplay(int& argc, char* argv[]);
std::optional<int> answer(const QStringList& arguments);

} // namespace commandline
