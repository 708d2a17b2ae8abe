// The note text and the text box's text. A note's text is UTF-8 with CR LF
// line breaks, as stored; the text box holds UTF-16 with paragraph breaks.
// Every byte but a line break comes back as it was: a byte that is not part of
// valid UTF-8 (a Windows-1252 letter, a stray byte) is carried through the
// text box as the lone low surrogate U+DC00 + byte and written back as that
// very byte. Line breaks are the one thing a save makes uniform: a lone CR or
// LF is a line break when a note is read, shown as one, and written as the
// note format's CR LF, so that the note shows the same lines in Quillet and in
// every other program. A note that is not edited is never written.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace notetext {

// The largest note a text box is given, in bytes: the box needs about ten
// times a note's size in memory and lays out a paragraph as a whole, so a
// larger one would freeze the window (docs/performance.md). The search reads
// the texts of notes up to this size only.
inline constexpr std::uint64_t largestNote = 16'000'000;

// Note text to text box text: CR LF (or a lone CR or LF) becomes one line break.
QString toEditor(std::string_view noteText);

// Text box text to note text: every line break becomes CR LF.
std::string fromEditor(const QString& editorText);

// The text box's text as note text. Unlike toPlainText() this keeps
// no-break spaces as they are.
std::string text(const QPlainTextEdit& box);

// Replaces the text box's text in one step.
void setText(QPlainTextEdit& box, std::string_view noteText);

// The length in bytes of the longest line of a note text (line breaks are
// CR LF, a lone CR or a lone LF): the text box lays out such a line as a whole.
std::size_t longestLine(std::string_view noteText);

// Replaces the text box's text in one step and returns text(box) as it stands
// right after, without reading the whole box back when that gives the note
// text itself.
std::string load(QPlainTextEdit& box, std::string noteText);

} // namespace notetext
