// A text box's text folded once (textmatch.h: without case or accents), so
// that what the user looks for is found in it as the search finds notes,
// and the places are given back as positions in the text itself.
//
// Folding may drop a character (a combining mark) or turn one into several
// bytes, so folded offsets and the text's positions differ. The text keeps
// where every 256th character's folded form starts, and a place is found
// exactly by folding again from the checkpoint before it: a few hundred
// characters for each place asked for, whatever the text's length.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class FindableText {
public:
    // A stretch of the text: positions of its UTF-16 units, as a text
    // cursor counts them (a line break is one).
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
        bool operator==(const Range&) const = default;
    };

    FindableText() = default;
    explicit FindableText(QString text);

    // What is looked for, folded as a whole: the typed words joined by one
    // space ("Café  au" finds "cafe au"). Empty when nothing is typed.
    static std::string foldedQuery(const QString& query);

    // The folded offsets where `folded` occurs, in order; where it occurs
    // within `among` (offsets where a shorter start of it occurs) when given.
    std::vector<std::size_t> occurrences(std::string_view folded) const;
    std::vector<std::size_t> occurrencesAmong(std::string_view folded, const std::vector<std::size_t>& among) const;

    // The stretch of the text that folds to `length` bytes at `offset`.
    Range rangeOf(std::size_t offset, std::size_t length) const;
    // The folded offset where the character at `position` begins.
    std::size_t offsetOf(qsizetype position) const;

    const QString& text() const { return text_; }
    std::size_t foldedSize() const { return folded_.size(); }

private:
    static constexpr qsizetype step = 256;

    struct Checkpoint {
        qsizetype position;
        std::size_t offset; // where the character at `position` begins, folded
    };

    // The first character at or after the checkpoint before `offset` whose
    // folded form begins at or after `offset` and is not empty.
    qsizetype positionAt(std::size_t offset) const;

    QString text_;
    std::string folded_;
    std::vector<Checkpoint> checkpoints_; // about every step-th character
};
