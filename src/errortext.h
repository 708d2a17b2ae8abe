// Errors in the user's words. The store's errors carry what failed, on which
// file and the file system's reason in parts; the report puts them into a
// Dutch sentence, with the system's own text only for a reason it has no
// words for.
#pragma once

#include <QString>
#include <exception>

namespace notestore { class Error; }

namespace errortext {

// The whole report, e.g. Kan "data/x.txt" niet openen: het bestand bestaat niet.
QString report(const std::exception& error);

// Only why, e.g. "de schijf is vol".
QString reason(const std::exception& error);

} // namespace errortext
