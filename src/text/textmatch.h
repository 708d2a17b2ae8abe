// Text as the search compares it: folded, that is without case and without
// accents ("Ideeën" → "ideeen", "CAFÉ" → "cafe"), in UTF-8, and the typed
// query as folded words. A note matches a query when every word occurs in its
// name or its text (see notesearch.h); this file only folds and finds.
//
// Folding is one table over the Basic Multilingual Plane, made once from Qt's
// Unicode data: a character becomes the first character of its canonical
// decomposition (é → e, Å → A), then its case-folded form; combining marks
// disappear; characters outside that plane are only case-folded. A folded
// text is about as long as its text: accented letters get shorter, a few rare
// letters longer, and CR LF becomes one byte.
//
// A note's text is folded as the note window shows it (notetext::toEditor):
// where its bytes are not valid UTF-8, the window shows characters that
// nobody types, and so does the folded text (unmatchable).
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textmatch {

// What a byte the note window cannot show as a character folds to; no query
// holds it (queries drop control characters).
inline constexpr char unmatchable = '\x01';
// What ends each folded text where many are kept side by side; no query holds it.
inline constexpr char separator = '\0';

// Appends the folded form of UTF-8 text (a display name, or a note's text,
// where CR LF, CR and LF become one '\n'). Bytes that are not valid UTF-8
// fold as the note window shows them.
void appendFolded(std::string_view utf8, std::string& out);

// Appends the folded form of text as a text box holds it (UTF-16; a lone
// surrogate stands for a byte that is not UTF-8).
void appendFolded(QStringView text, std::string& out);

std::string folded(std::string_view utf8);

// The words of a typed query, each folded, in the order typed: white space
// separates them, control characters are dropped, and so are words that fold
// to nothing.
std::vector<std::string> queryWords(const QString& query);

// Finds one folded word in folded text.
class WordFinder {
public:
    explicit WordFinder(std::string word);
    ~WordFinder();
    WordFinder(WordFinder&&) noexcept;
    WordFinder& operator=(WordFinder&&) noexcept;

    // Where the word first occurs in `text` at or after `from`, or npos.
    std::size_t find(std::string_view text, std::size_t from = 0) const;
    // How common the byte is that a search looks for first: of several
    // words, the least common one is found in the fewest places.
    int commonness() const;
    const std::string& word() const { return word_; }

private:
    struct Searcher;
    std::string word_;
    std::unique_ptr<Searcher> searcher_;
};

} // namespace textmatch
