#include "recoveryrecord.h"

namespace recoveryrecord {
namespace {

constexpr char kMagic[] = "quillet-recovery 1";

QByteArray hex(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex();
}

std::string unhex(const QByteArray& text)
{
    return QByteArray::fromHex(text).toStdString();
}

} // namespace

// The record: a few lines of header, then the text's bytes as they are.
QByteArray serialised(const RecoveryJournal::Entry& entry, const std::string& dataFolder)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(entry.text.size() + dataFolder.size() * 2 + entry.file.size() * 2
                                         + entry.title.size() * 2 + 256)); // the text is copied once
    bytes += kMagic;
    bytes += "\nkind " + QByteArray(entry.kind == RecoveryJournal::Entry::Kind::Note ? "note" : "new-note");
    bytes += "\ndata " + hex(dataFolder);
    bytes += "\nfile " + hex(entry.file);
    bytes += "\ntitle " + hex(entry.title);
    bytes += "\nstate " + QByteArray::number(entry.state.exists ? 1 : 0) + ' ' + QByteArray::number(entry.state.size)
             + ' ' + QByteArray::number(entry.state.hash);
    bytes += "\ntext " + QByteArray::number(static_cast<qulonglong>(entry.text.size())) + '\n';
    bytes.append(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    return bytes;
}

std::optional<RecoveryJournal::Entry> parsed(const QByteArray& bytes, const std::string& dataFolder)
{
    RecoveryJournal::Entry entry;
    qsizetype at = 0;
    const auto line = [&]() -> std::optional<QByteArray> {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        QByteArray text = bytes.mid(at, end - at);
        at = end + 1;
        return text;
    };
    const auto field = [&](const char* name) -> std::optional<QByteArray> {
        const std::optional<QByteArray> text = line();
        const QByteArray start = QByteArray(name) + ' ';
        if (!text || !text->startsWith(start))
            return std::nullopt;
        return text->mid(start.size());
    };
    if (line() != QByteArray(kMagic))
        return std::nullopt;
    const auto kind = field("kind");
    const auto data = field("data");
    const auto file = field("file");
    const auto title = field("title");
    const auto state = field("state");
    const auto length = field("text");
    if (!kind || !data || !file || !title || !state || !length || unhex(*data) != dataFolder)
        return std::nullopt;
    entry.kind = *kind == "note" ? RecoveryJournal::Entry::Kind::Note : RecoveryJournal::Entry::Kind::NewNote;
    entry.file = unhex(*file);
    entry.title = unhex(*title);
    const QList<QByteArray> parts = state->split(' ');
    bool sizeOk = false;
    bool hashOk = false;
    bool lengthOk = false;
    if (parts.size() != 3)
        return std::nullopt;
    entry.state = {parts[0] == "1", parts[1].toULongLong(&sizeOk), parts[2].toULongLong(&hashOk)};
    const qulonglong textLength = length->toULongLong(&lengthOk);
    if (!sizeOk || !hashOk || !lengthOk || static_cast<qulonglong>(bytes.size() - at) != textLength)
        return std::nullopt;
    entry.text.assign(bytes.constData() + at, static_cast<std::size_t>(textLength));
    return entry;
}

} // namespace recoveryrecord
