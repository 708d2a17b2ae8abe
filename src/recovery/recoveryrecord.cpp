/*
 * Turns an unsaved text into the bytes of a recovery record and reads such bytes back. serialised
 * writes the header line by line and then the raw text; parsed takes the same lines in the same
 * order, moving one position through the bytes, and gives an entry only when every check holds.
 * The helpers unhex and number refuse any spelling that hex and QByteArray::number would not have
 * written.
 */
#include "recovery/recoveryrecord.h"

#include <cstdint>
#include <limits>

namespace recoveryrecord {
namespace {

constexpr char kMagic[] = "quillet-recovery 1";

QByteArray hex(const std::string& bytes)
{
    // fromRawData borrows the string's memory without a copy; toHex makes bytes of its own before
    // this returns.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex();
}

// What hex() wrote: pairs of lower-case hex digits. Anything else is damage
// (Qt's own reading would skip a stray byte and shift every byte after it).
std::optional<std::string> unhex(const QByteArray& text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    // An even length also keeps text[i + 1] in range below.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size() / 2));
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "2f" gives 2 * 16 + 15 = 47.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// What QByteArray::number wrote: decimal digits, no sign, no leading zero,
// no more than 64 bits hold.
std::optional<std::uint64_t> number(const QByteArray& text)
{
    if (text.isEmpty() || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before the multiplication, which would wrap round unnoticed: after
        // 1844674407370955161 a 5 still fits and gives the largest value, a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

// The record: a few lines of header, then the text's bytes as they are.
QByteArray serialised(const RecoveryJournal::Entry& entry, const std::string& dataFolder)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(entry.text.size() + dataFolder.size() * 2 + entry.file.size() * 2 +
                                         entry.title.size() * 2 + 256)); // the text is copied once
    bytes += kMagic;
    bytes += "\nkind " + QByteArray(entry.kind == RecoveryJournal::Entry::Kind::Note ? "note" : "new-note");
    bytes += "\ndata " + hex(dataFolder);
    bytes += "\nfile " + hex(entry.file);
    bytes += "\ntitle " + hex(entry.title);
    bytes += "\nstate " + QByteArray::number(entry.state.exists ? 1 : 0) + ' ' + QByteArray::number(entry.state.size) +
             ' ' + QByteArray::number(entry.state.hash);
    // The length goes ahead of the text, so the text can hold line breaks of its own.
    bytes += "\ntext " + QByteArray::number(static_cast<qulonglong>(entry.text.size())) + '\n';
    bytes.append(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    return bytes;
}

std::optional<RecoveryJournal::Entry> parsed(const QByteArray& bytes, const std::string& dataFolder)
{
    RecoveryJournal::Entry entry;
    qsizetype at = 0;
    // Gives the bytes up to the next line break and steps past it; with no break left, the
    // position stays where it is.
    const auto line = [&]() -> std::optional<QByteArray> {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        QByteArray text = bytes.mid(at, end - at);
        at = end + 1;
        return text;
    };
    // The space is part of what must match: "file " with nothing after it is an empty value, not a
    // missing field.
    const auto field = [&](const char* name) -> std::optional<QByteArray> {
        const std::optional<QByteArray> text = line();
        const QByteArray start = QByteArray(name) + ' ';
        if (!text || !text->startsWith(start))
            return std::nullopt;
        return text->mid(start.size());
    };
    if (line() != QByteArray(kMagic))
        return std::nullopt;
    // These calls keep the order serialised writes in; after the last one, the position is at the
    // text's first byte.
    const auto kind = field("kind");
    const auto data = field("data");
    const auto file = field("file");
    const auto title = field("title");
    const auto state = field("state");
    const auto length = field("text");
    // An unhex that gives nothing is unequal to any string, so bad hex in the data line ends here
    // too.
    if (!kind || !data || !file || !title || !state || !length || unhex(*data) != dataFolder)
        return std::nullopt;
    if (*kind != "note" && *kind != "new-note")
        return std::nullopt;
    entry.kind = *kind == "note" ? RecoveryJournal::Entry::Kind::Note : RecoveryJournal::Entry::Kind::NewNote;
    const std::optional<std::string> fileName = unhex(*file);
    const std::optional<std::string> titleText = unhex(*title);
    const QList<QByteArray> parts = state->split(' ');
    if (!fileName || !titleText || parts.size() != 3 || (parts[0] != "0" && parts[0] != "1"))
        return std::nullopt;
    entry.file = *fileName;
    entry.title = *titleText;
    const std::optional<std::uint64_t> size = number(parts[1]);
    const std::optional<std::uint64_t> hash = number(parts[2]);
    const std::optional<std::uint64_t> textLength = number(*length);
    // One byte too few or too many is refused. The subtraction cannot go negative, since the
    // position only moves past a line break that was found.
    if (!size || !hash || !textLength || static_cast<std::uint64_t>(bytes.size() - at) != *textLength)
        return std::nullopt;
    entry.state = {parts[0] == "1", *size, *hash};
    entry.text.assign(bytes.constData() + at, static_cast<std::size_t>(*textLength));
    return entry;
}

} // namespace recoveryrecord
