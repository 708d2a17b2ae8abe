#include "text/notetext.h"
#include "text/utf8.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace notetext {
namespace {

constexpr char16_t escapedByteBase = 0xDC00;

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == 0x2029 || c == 0x2028;
}

bool isTurnedIntoLineBreak(char32_t codePoint)
{
    return codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0xFDD0 || codePoint == 0xFDD1;
}

// Whether text(box) gives back exactly the note text just set: not when the
// text holds a lone CR or LF (they come back as CR LF).
bool comesBackUnchanged(std::string_view noteText)
{
    const char* const end = noteText.data() + noteText.size();
    const auto next = [end](const char* from, char c) {
        return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
    };
    std::size_t crs = 0;
    for (const char* p = next(noteText.data(), '\r'); p; p = next(p + 1, '\r'), ++crs)
        if (p + 1 == end || p[1] != '\n')
            return false;
    std::size_t lfs = 0;
    for (const char* p = next(noteText.data(), '\n'); p; p = next(p + 1, '\n'))
        ++lfs;
    return lfs == crs;
}

} // namespace

QString toEditor(std::string_view noteText)
{
    // No byte gives more than one UTF-16 unit (a 4-byte sequence gives two),
    // so the text is written straight into a buffer of the note's size.
    QString out(static_cast<qsizetype>(noteText.size()), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* to = begin;
    const std::size_t size = noteText.size();
    std::size_t i = 0;
    while (i < size) {
        const auto c = static_cast<unsigned char>(noteText[i]);
        if (c < 0x80) {
            if (c == '\r') {
                *to++ = u'\n';
                i += (i + 1 < size && noteText[i + 1] == '\n') ? 2 : 1;
            } else {
                *to++ = c;
                ++i;
            }
            continue;
        }
        const auto [codePoint, length] = utf8::decode(noteText, i);
        // U+2028 and U+2029 in a note would come back as line breaks, and the text
        // box turns U+FDD0 and U+FDD1 into paragraph breaks: carry their bytes instead.
        const bool separator = length > 0 && isTurnedIntoLineBreak(codePoint);
        if (length == 0 || separator) {
            const std::size_t escaped = separator ? length : 1;
            for (std::size_t k = 0; k < escaped; ++k)
                *to++ = static_cast<char16_t>(escapedByteBase + static_cast<unsigned char>(noteText[i + k]));
            i += escaped;
        } else if (codePoint < 0x10000) {
            *to++ = static_cast<char16_t>(codePoint);
            i += length;
        } else {
            *to++ = QChar::highSurrogate(codePoint);
            *to++ = QChar::lowSurrogate(codePoint);
            i += length;
        }
    }
    out.truncate(to - begin);
    return out;
}

std::string fromEditor(const QString& editorText)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(editorText.size()) + editorText.size() / 8);
    const qsizetype size = editorText.size();
    const QChar* units = editorText.constData();
    for (qsizetype i = 0; i < size; ++i) {
        // Most of a note is ASCII: a run of it is copied in one step.
        qsizetype runEnd = i;
        while (runEnd < size && units[runEnd].unicode() < 0x80 && units[runEnd].unicode() != u'\n')
            ++runEnd;
        if (runEnd > i) {
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(runEnd - i));
            for (qsizetype k = i; k < runEnd; ++k)
                out[at + static_cast<std::size_t>(k - i)] = static_cast<char>(units[k].unicode());
            i = runEnd;
            if (i == size)
                break;
        }
        const char16_t c = units[i].unicode();
        if (isLineBreak(c)) {
            out += "\r\n";
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1].unicode())) {
            utf8::append(QChar::surrogateToUcs4(c, units[i + 1].unicode()), out);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - escapedByteBase); // an escaped byte goes back as itself
        } else if (QChar::isSurrogate(c)) {
            utf8::append(0xFFFD, out); // a lone surrogate no note could have produced
        } else {
            utf8::append(c, out);
        }
    }
    return out;
}

std::string text(const QPlainTextEdit& box)
{
    return fromEditor(box.document()->toRawText());
}

void setText(QPlainTextEdit& box, std::string_view noteText)
{
    box.setPlainText(toEditor(noteText));
}

std::size_t longestLine(std::string_view noteText)
{
    std::size_t longest = 0;
    while (!noteText.empty()) {
        const std::size_t end = std::min(noteText.find_first_of("\r\n"), noteText.size());
        longest = std::max(longest, end);
        noteText.remove_prefix(std::min(end + 1, noteText.size()));
    }
    return longest;
}

std::string load(QPlainTextEdit& box, std::string noteText)
{
    setText(box, noteText);
    if (comesBackUnchanged(noteText))
        return noteText;
    return text(box);
}

} // namespace notetext
