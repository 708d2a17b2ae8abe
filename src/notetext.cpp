#include "notetext.h"

#include <QPlainTextEdit>
#include <QTextDocument>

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

void appendCodePoint(QString& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.append(QChar(static_cast<char16_t>(codePoint)));
    } else {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    }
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

} // namespace

QString toEditor(std::string_view noteText)
{
    QString out;
    out.reserve(static_cast<qsizetype>(noteText.size()));
    std::size_t i = 0;
    while (i < noteText.size()) {
        const char c = noteText[i];
        if (c == '\r' || c == '\n') {
            out.append(QChar(u'\n'));
            i += (c == '\r' && i + 1 < noteText.size() && noteText[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = validSequenceLength(noteText, i, codePoint);
        // U+2028 and U+2029 in a note would come back as line breaks: carry their bytes instead.
        const bool separator = length > 0 && (codePoint == 0x2028 || codePoint == 0x2029);
        if (length == 0 || separator) {
            const std::size_t escaped = separator ? length : 1;
            for (std::size_t k = 0; k < escaped; ++k)
                out.append(QChar(static_cast<char16_t>(escapedByteBase + static_cast<unsigned char>(noteText[i + k]))));
            i += escaped;
        } else {
            appendCodePoint(out, codePoint);
            i += length;
        }
    }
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

} // namespace notetext
