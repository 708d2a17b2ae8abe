// The search's limits, with nothing of the program's code, in the working
// folder of a tree of notes. Prints one JSON object.
//
//   bench_search_limit cold <word>   the first search's limit: a bare main
//                                    window lists every note (the walk and
//                                    the first paint untimed, as for the
//                                    program); then, timed, every file is
//                                    read and searched for the word with its
//                                    name, on as many threads as there are
//                                    cores, and the list shows the notes
//                                    found, painted. Prints the time and the
//                                    files found (all, and by their text)
//   bench_search_limit answers       what the list must show after each key
//                                    of the typing script: every note's name
//                                    and text folded the plain way and
//                                    searched one by one; per field text the
//                                    count and fingerprint of the name
//                                    matches and of the whole answer
#include "benchdata.h"
#include "benchlimits.h"
#include "limitwindow.h"
#include "paintwatch.h"
#include "typingscript.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view dataFolder = "data";

void printPaths(const char* field, const std::vector<std::string>& paths, const std::vector<unsigned char>& found,
                unsigned char mask)
{
    std::printf("  \"%s\": [", field);
    bool first = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!(found[i] & mask))
            continue;
        std::printf(first ? "\n    " : ",\n    ");
        std::printf("%s", benchdata::jsonString(paths[i]).c_str());
        first = false;
    }
    std::printf("\n  ]");
}

int cold(const std::string& word)
{
    LimitWindow limit;
    const std::vector<std::string> paths = limits::walkPaths(std::string(dataFolder));
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths)
        names.emplace_back(limits::displayNameInData(path));
    limit.showReversed(names);
    PaintWatch paints(limit.view->viewport());
    limit.window.show();
    if (!paints.waitForPaint(0))
        return 1;

    QElapsedTimer clock;
    clock.start();
    const std::vector<unsigned char> found =
        limits::findInFiles(paths, dataFolder.size() + 1, word, limits::readerThreads());
    QStringList shown; // in the list's order: the reverse of the walk's
    for (std::size_t i = paths.size(); i-- > 0;)
        if (found[i] != limits::notFound)
            shown.append(QString::fromStdString(names[i]));
    limit.model->setStringList(shown);
    if (!paints.paintNow())
        return 1;
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    std::printf("{\n  \"ms\": %.3f,\n  \"found\": %lld,\n", ms, static_cast<long long>(limit.model->rowCount()));
    printPaths("files", paths, found, limits::foundInName | limits::foundInText);
    std::printf(",\n");
    printPaths("in_text", paths, found, limits::foundInText);
    std::printf("\n}\n");
    return 0;
}

// ------------------------------------------------------------------ answers

// Every note's name and text folded the plain way, one after the other.
class FoldedNotes {
public:
    explicit FoldedNotes(const std::vector<std::string>& paths)
    {
        std::string bytes;
        for (const std::string& path : paths) {
            bytes = limits::readWhole(path);
            add(names, nameEnds, limits::foldPlain(limits::displayNameInData(path)));
            add(texts, textEnds, limits::foldPlain(bytes));
        }
    }
    std::string_view name(std::size_t i) const { return at(names, nameEnds, i); }
    std::string_view text(std::size_t i) const { return at(texts, textEnds, i); }

private:
    static void add(std::string& all, std::vector<std::size_t>& ends, const std::string& one)
    {
        all += one;
        ends.push_back(all.size());
    }
    static std::string_view at(const std::string& all, const std::vector<std::size_t>& ends, std::size_t i)
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(all).substr(begin, ends[i] - begin);
    }
    std::string names, texts;
    std::vector<std::size_t> nameEnds, textEnds;
};

bool holds(std::string_view text, std::string_view word)
{
    return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

// The query's words, folded: white space separates them.
std::vector<std::string> words(const std::string& query)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < query.size()) {
        const std::size_t end = std::min(query.find(' ', at), query.size());
        if (end > at)
            out.push_back(limits::foldPlain(std::string_view(query).substr(at, end - at)));
        at = end + 1;
    }
    return out;
}

struct Expected {
    limits::ListFingerprint names, whole;
};

// The notes that hold every word in their name, in the list's order (the
// reverse of the walk's), then those where each word is in the name or the
// text, in the same order. Without words: every note.
Expected answer(const FoldedNotes& notes, const std::vector<std::string>& paths, const std::vector<std::string>& query)
{
    Expected expected;
    std::vector<std::size_t> byText;
    for (std::size_t i = paths.size(); i-- > 0;) {
        bool inName = true, inEither = true;
        for (const std::string& word : query) {
            const bool named = holds(notes.name(i), word);
            inName = inName && named;
            inEither = inEither && (named || holds(notes.text(i), word));
        }
        if (inName) {
            expected.names.add(limits::displayNameInData(paths[i]));
            expected.whole.add(limits::displayNameInData(paths[i]));
        } else if (inEither) {
            byText.push_back(i);
        }
    }
    for (const std::size_t i : byText)
        expected.whole.add(limits::displayNameInData(paths[i]));
    return expected;
}

void printFingerprint(const limits::ListFingerprint& list)
{
    std::printf("[%zu, \"%016llx\"]", list.count(), static_cast<unsigned long long>(list.value()));
}

int answers()
{
    const std::vector<std::string> paths = limits::walkPaths(std::string(dataFolder));
    const FoldedNotes notes(paths);
    std::map<std::string, Expected> byText;
    for (const std::string& text : typingscript::fieldTexts())
        if (!byText.contains(text))
            byText.emplace(text, answer(notes, paths, words(text)));
    std::printf("{\n  \"notes\": %zu,\n  \"answers\": {", paths.size());
    bool first = true;
    for (const auto& [text, expected] : byText) {
        std::printf(first ? "\n    " : ",\n    ");
        std::printf("%s", benchdata::jsonString(text).c_str());
        std::printf(": {\"names\": ");
        printFingerprint(expected.names);
        std::printf(", \"whole\": ");
        printFingerprint(expected.whole);
        std::printf("}");
        first = false;
    }
    std::printf("\n  }\n}\n");
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strcmp(argv[1], "answers") == 0)
        return answers();
    if (argc != 3 || std::strcmp(argv[1], "cold") != 0) {
        std::fprintf(stderr, "usage: %s cold <word> | answers\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int result = cold(argv[2]);
    // Leave at once, as the program's run does: the teardown is not measured.
    std::fflush(stdout);
    std::_Exit(result);
}
