// Errors in the user's words. The store's errors carry what failed, on which
// file and the file system's reason in parts; the report puts them into a
// Dutch sentence, with the system's own text only for a reason it has no
// words for.
#pragma once

#include <QString>
#include <stdexcept>

namespace notestore {
class Error;
}

namespace errortext {

// An error whose text is already the user's words; the report shows it as it is.
class Report : public std::runtime_error {
public:
    explicit Report(const QString& text);
};

// The whole report, e.g. Kan "data/x.txt" niet openen: het bestand bestaat niet.
QString report(const std::exception& error);

// Only why, e.g. "de schijf is vol".
QString reason(const std::exception& error);

} // namespace errortext
