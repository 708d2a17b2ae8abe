// The search's expected answers, with nothing of the program's code, in the
// working folder of a tree of notes. Prints one JSON object.
//
//   bench_search_limit answers       what the list must show after each key
//                                    of the typing script: every note's name
//                                    and text folded the plain way and
//                                    searched one by one; per field text the
//                                    count and fingerprint of the name
//                                    matches and of the whole answer
#include "benchdata.h"
#include "benchlimits.h"
#include "typingscript.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view dataFolder = "data";
constexpr std::string_view extension = ".txt";

std::string_view displayName(std::string_view path)
{
    path.remove_prefix(dataFolder.size() + 1);
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension)
        path.remove_suffix(extension.size());
    return path;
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
            add(names, nameEnds, limits::foldPlain(displayName(path)));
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
            expected.names.add(displayName(paths[i]));
            expected.whole.add(displayName(paths[i]));
        } else if (inEither) {
            byText.push_back(i);
        }
    }
    for (const std::size_t i : byText)
        expected.whole.add(displayName(paths[i]));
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
    if (argc != 2 || std::strcmp(argv[1], "answers") != 0) {
        std::fprintf(stderr, "usage: %s answers\n", argv[0]);
        return 2;
    }
    return answers();
}
