#include "text/notetext.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace notetext {
namespace {

constexpr char16_t escapedByteBase = 0xDC00;

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t validSequenceLength(std::string_view text, std::size_t i, char32_t& codePoint)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto isContinuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(i + k))
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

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
        char32_t codePoint = 0;
        const std::size_t length = validSequenceLength(noteText, i, codePoint);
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
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = editorText.at(i).unicode();
        if (isLineBreak(c)) {
            out += "\r\n";
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(editorText.at(i + 1).unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(c, editorText.at(i + 1).unicode()));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - escapedByteBase); // an escaped byte goes back as itself
        } else if (QChar::isSurrogate(c)) {
            appendUtf8(out, 0xFFFD); // a lone surrogate no note could have produced
        } else {
            appendUtf8(out, c);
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
