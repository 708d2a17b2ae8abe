#include "text/textmatch.h"
#include "text/utf8.h"

#include "text/notetext.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>

namespace textmatch {
namespace {

// No character decomposes into a chain longer than this.
constexpr int kDecompositionSteps = 4;

char32_t canonicalBase(char32_t c)
{
    for (int step = 0; step < kDecompositionSteps && QChar::decompositionTag(c) == QChar::Canonical; ++step) {
        const QString parts = QChar::decomposition(c);
        if (parts.isEmpty() || parts.front().isSurrogate())
            break;
        c = parts.front().unicode();
    }
    return c;
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// The folded form of each character of the Basic Multilingual Plane; 0 where
// the character disappears (a combining mark).
using FoldTable = std::array<char16_t, 0x10000>;

FoldTable makeFoldTable()
{
    FoldTable table{};
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c)) {
            table[c] = static_cast<char16_t>(c);
            continue;
        }
        if (isMark(c)) {
            table[c] = 0;
            continue;
        }
        const char32_t base = canonicalBase(QChar::toCaseFolded(canonicalBase(c)));
        table[c] = static_cast<char16_t>(base < 0x10000 && !isMark(base) ? base : c);
    }
    table[0] = static_cast<char16_t>(unmatchable); // a NUL byte would end a folded text early
    return table;
}

const FoldTable& foldTable()
{
    static const FoldTable table = makeFoldTable();
    return table;
}

void appendFoldedCharacter(char32_t c, const FoldTable& table, std::string& out)
{
    if (c >= 0x10000) {
        utf8::append(QChar::toCaseFolded(c), out);
        return;
    }
    if (const char16_t folded = table[c])
        utf8::append(folded, out);
}

// Characters the note window does not show as themselves: it carries their
// bytes instead (see notetext::toEditor).
bool shownAsBytes(char32_t c)
{
    return c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// The ASCII part of folding, one byte at a time: line breaks become '\n'.
// Returns how many bytes were taken.
std::size_t appendFoldedAscii(std::string_view text, std::size_t i, std::string& out)
{
    const char c = text[i];
    if (c == '\r') {
        out += '\n';
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    if (c >= 'A' && c <= 'Z')
        out += static_cast<char>(c - 'A' + 'a');
    else
        out += c == '\0' ? unmatchable : c;
    return 1;
}

} // namespace

void appendFolded(std::string_view text, std::string& out)
{
    const FoldTable& table = foldTable();
    const std::size_t start = out.size();
    out.reserve(start + text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            i += appendFoldedAscii(text, i, out);
            continue;
        }
        const auto [c, length] = utf8::decode(text, i);
        if (length == 0 || shownAsBytes(c)) {
            // Not all of it is shown as characters: fold what the window shows.
            out.resize(start);
            appendFolded(QStringView(notetext::toEditor(text)), out);
            return;
        }
        appendFoldedCharacter(c, table, out);
        i += length;
    }
}

void appendFolded(QStringView text, std::string& out)
{
    const FoldTable& table = foldTable();
    out.reserve(out.size() + static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == 0x2028 || c == 0x2029) {
            out += '\n';
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendFoldedCharacter(QChar::surrogateToUcs4(c, text[i + 1].unicode()), table, out);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            out += unmatchable; // a byte the window cannot show as a character
        } else {
            appendFoldedCharacter(c, table, out);
        }
    }
}

std::string folded(std::string_view utf8)
{
    std::string out;
    appendFolded(utf8, out);
    return out;
}

std::vector<std::string> queryWords(const QString& query)
{
    std::vector<std::string> words;
    QString word;
    const auto finishWord = [&] {
        std::string foldedWord;
        appendFolded(QStringView(word), foldedWord);
        if (!foldedWord.empty())
            words.push_back(std::move(foldedWord));
        word.clear();
    };
    for (const QChar c : query) {
        if (c.isSpace())
            finishWord();
        else if (c.category() != QChar::Other_Control)
            word += c;
    }
    finishWord();
    return words;
}

namespace {

// How common a byte is in Dutch and English text, roughly: the rarer the
// byte a search looks for first, the fewer places it has to check.
int commonness(unsigned char c)
{
    static constexpr std::string_view byFrequency = " eanitrodslgkvmuhwpbcjzfy.,0123456789xq";
    const std::size_t rank = byFrequency.find(static_cast<char>(c));
    return rank == std::string_view::npos ? -1 : static_cast<int>(byFrequency.size() - rank);
}

} // namespace

// A word is found by its rarest byte, with memchr (fast on every platform),
// and then compared whole where that byte occurs. A search call costs next
// to nothing to begin, which matters where a word occurs in nearly every
// text: one search per text found.
struct WordFinder::Searcher {
    std::size_t anchor = 0; // where the rarest byte stands in the word
};

WordFinder::WordFinder(std::string word)
    : word_(std::move(word))
    , searcher_(std::make_unique<Searcher>())
{
    const auto byteAt = [this](std::size_t at) { return static_cast<unsigned char>(word_[at]); };
    for (std::size_t at = 1; at < word_.size(); ++at)
        if (textmatch::commonness(byteAt(at)) < textmatch::commonness(byteAt(searcher_->anchor)))
            searcher_->anchor = at;
}

int WordFinder::commonness() const
{
    return word_.empty() ? 0 : textmatch::commonness(static_cast<unsigned char>(word_[searcher_->anchor]));
}

WordFinder::~WordFinder() = default;
WordFinder::WordFinder(WordFinder&&) noexcept = default;
WordFinder& WordFinder::operator=(WordFinder&&) noexcept = default;

std::size_t WordFinder::find(std::string_view text, std::size_t from) const
{
    if (word_.empty())
        return from <= text.size() ? from : std::string_view::npos;
    const std::size_t anchor = searcher_->anchor;
    const std::size_t size = word_.size();
    const char* const begin = text.data();
    const char* const word = word_.data();
    const char* const last = begin + text.size() - std::min(text.size(), size); // the last place a word may start
    for (const char* at = begin + from; at <= last && from + size <= text.size();) {
        // Where the word occurs in nearly every text, it is mostly a few
        // bytes on: looked for here first, without the cost of a call.
        const char* near = at + anchor;
        const char* const nearEnd = std::min(last + anchor + 1, near + 32);
        while (near < nearEnd && *near != word[anchor])
            ++near;
        const void* hit =
            near < nearEnd ? near
                           : std::memchr(nearEnd, word[anchor], static_cast<std::size_t>(last + anchor + 1 - nearEnd));
        if (!hit)
            break;
        const char* start = static_cast<const char*>(hit) - anchor;
        // Words are short: compared here, without the cost of a call.
        std::size_t same = 0;
        while (same < size && start[same] == word[same])
            ++same;
        if (same == size)
            return static_cast<std::size_t>(start - begin);
        at = start + 1;
    }
    return std::string_view::npos;
}

} // namespace textmatch
