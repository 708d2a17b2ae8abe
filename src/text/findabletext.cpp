/*
 * Maps between a text's UTF-16 positions and byte offsets in its folded form, and finds folded
 * strings in the latter. The constructor folds the text once, piece by piece, and notes a
 * checkpoint for each piece; after that the lookups only read. A search runs from foldedQuery
 * through occurrences, or occurrencesAmong to narrow earlier places, and rangeOf turns an offset
 * found into a stretch of the text. Both directions start at a checkpoint and fold onward from
 * there.
 */
#include "text/findabletext.h"

#include "text/textmatch.h"

#include <algorithm>

namespace {

// The length of the character at `at`: 2 for a surrogate pair, else 1.
qsizetype characterLength(QStringView text, qsizetype at)
{
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

// How many bytes the character at `at` folds to.
std::size_t foldedLength(QStringView text, qsizetype at, qsizetype length, std::string& scratch)
{
    // appendFolded adds to what is there, so the last character's bytes must go first.
    scratch.clear();
    textmatch::appendFolded(text.sliced(at, length), scratch);
    return scratch.size();
}

} // namespace

FindableText::FindableText(QString text)
    : text_(std::move(text))
{
    folded_.reserve(static_cast<std::size_t>(text_.size()));
    checkpoints_.reserve(static_cast<std::size_t>(text_.size() / step + 1));
    const QStringView whole(text_);
    for (qsizetype from = 0; from < whole.size();) {
        qsizetype to = std::min(from + step, whole.size());
        // Cut apart, the halves would each fold to the unmatchable byte, and the character could
        // not be found.
        if (to < whole.size() && whole[to - 1].isHighSurrogate() && whole[to].isLowSurrogate())
            ++to; // a pair stays in one piece
        checkpoints_.push_back({from, folded_.size()});
        textmatch::appendFolded(whole.sliced(from, to - from), folded_);
        from = to;
    }
}

std::string FindableText::foldedQuery(const QString& query)
{
    std::string folded;
    for (const std::string& word : textmatch::queryWords(query)) {
        if (!folded.empty())
            folded += ' ';
        folded += word;
    }
    return folded;
}

std::vector<std::size_t> FindableText::occurrences(std::string_view folded) const
{
    std::vector<std::size_t> found;
    if (folded.empty())
        return found;
    const textmatch::WordFinder finder{std::string(folded)};
    // Going on just one byte further keeps overlapping places, which occurrencesAmong needs: in
    // "aaab", "aa" is found at 0 and 1, and only 1 leads on to "aab".
    for (std::size_t at = finder.find(folded_); at != std::string::npos; at = finder.find(folded_, at + 1))
        found.push_back(at);
    return found;
}

std::vector<std::size_t> FindableText::occurrencesAmong(std::string_view folded,
                                                        const std::vector<std::size_t>& among) const
{
    std::vector<std::size_t> found;
    if (folded.empty())
        return found;
    // An offset beyond the folded text makes substr throw; near the end it gives a shorter piece,
    // which compares unequal.
    for (const std::size_t at : among)
        if (std::string_view(folded_).substr(at, folded.size()) == folded)
            found.push_back(at);
    return found;
}

std::size_t FindableText::offsetOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, text_.size());
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                        [](qsizetype p, const Checkpoint& c) { return p < c.position; });
    if (after == checkpoints_.begin())
        return 0;
    const Checkpoint& from = *std::prev(after);
    std::string folded;
    textmatch::appendFolded(QStringView(text_).sliced(from.position, position - from.position), folded);
    return from.offset + folded.size();
}

qsizetype FindableText::positionAt(std::size_t offset) const
{
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                        [](std::size_t o, const Checkpoint& c) { return o < c.offset; });
    if (after == checkpoints_.begin())
        return 0;
    const QStringView whole(text_);
    const Checkpoint& from = *std::prev(after);
    std::size_t start = from.offset;
    std::string scratch;
    // With "e", a combining accent and "a", folded to "ea", offset 1 gives position 2: the accent
    // folds to nothing and is passed over, so a match on "e" ends after its accent.
    for (qsizetype at = from.position; at < whole.size();) {
        const qsizetype length = characterLength(whole, at);
        const std::size_t bytes = foldedLength(whole, at, length, scratch);
        if (start >= offset && bytes > 0)
            return at;
        start += bytes;
        at += length;
    }
    return whole.size();
}

FindableText::Range FindableText::rangeOf(std::size_t offset, std::size_t length) const
{
    return {positionAt(offset), positionAt(offset + length)};
}
