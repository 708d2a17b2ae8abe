// The recovery record (recoveryrecord::serialised and parsed). Every input is
// used twice:
// - As a record file, whatever its bytes: reading it never crashes, and gives
//   an entry only when the bytes are, byte for byte, the record written for
//   that very entry and data folder. Anything else (a record cut short, one of
//   another data folder, a damaged or hand-made one) gives nothing, so a
//   start never offers text, or a note to put it in, that no run wrote.
// - As the makings of an entry (kind, data folder, file, title, state, text,
//   any bytes): its record read back gives the entry, field by field; the
//   same record cut short anywhere, with a byte more, or read for another
//   data folder gives nothing.
#include "recovery/recoveryrecord.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Entry = RecoveryJournal::Entry;

// The data folder the arbitrary records are read for; the seeds are records
// of this folder, so that the fuzzer starts from records that are there.
const std::string kSeedFolder = "/home/gebruiker/Notities/data";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "recovery record: %s\n", what);
    std::abort();
}

// What differs between two entries (the record file's name aside), or nullptr.
const char* difference(const Entry& a, const Entry& b)
{
    if (a.kind != b.kind)
        return "the kind";
    if (a.file != b.file)
        return "the file";
    if (a.title != b.title)
        return "the title";
    if (a.state != b.state)
        return "the state";
    if (a.text != b.text)
        return "the text";
    return nullptr;
}

void readAsRecord(const QByteArray& bytes)
{
    const std::optional<Entry> entry = recoveryrecord::parsed(bytes, kSeedFolder);
    if (!entry)
        return;
    if (!entry->record.isEmpty())
        fail("reading names a record file");
    if (recoveryrecord::serialised(*entry, kSeedFolder) != bytes)
        fail("gave an entry whose record is not these bytes");
}

void roundTrip(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Entry entry;
    entry.kind = input.ConsumeBool() ? Entry::Kind::Note : Entry::Kind::NewNote;
    entry.state.exists = input.ConsumeBool();
    entry.state.size = input.ConsumeIntegral<std::uint64_t>();
    entry.state.hash = input.ConsumeIntegral<std::uint64_t>();
    const std::string folder = input.ConsumeRandomLengthString(128);
    entry.file = input.ConsumeRandomLengthString(256);
    entry.title = input.ConsumeRandomLengthString(256);
    entry.text = input.ConsumeRemainingBytesAsString();

    const QByteArray record = recoveryrecord::serialised(entry, folder);
    const std::optional<Entry> back = recoveryrecord::parsed(record, folder);
    if (!back)
        fail("a record as written is not read back");
    if (const char* what = difference(entry, *back)) {
        std::fprintf(stderr, "recovery record: %s differs after a round trip\n", what);
        std::abort();
    }

    if (recoveryrecord::parsed(record, folder + "x") ||
        (!folder.empty() && recoveryrecord::parsed(record, folder.substr(1))))
        fail("a record is read for another data folder");
    if (recoveryrecord::parsed(record + 'x', folder))
        fail("a record with a byte more is read");
    // Cut short (a crash in the middle of a write that was not durable): at
    // each line break of the header and the byte after it, at the first and
    // last bytes, and at 16 lengths spread over the record.
    const qsizetype length = record.size();
    const auto cutShortIsRefused = [&](qsizetype keep) {
        if (keep >= 0 && keep < length && recoveryrecord::parsed(record.left(keep), folder))
            fail("a record cut short is read");
    };
    const qsizetype textStart = length - static_cast<qsizetype>(entry.text.size());
    for (qsizetype lineBreak = record.indexOf('\n'); lineBreak >= 0 && lineBreak < textStart;
         lineBreak = record.indexOf('\n', lineBreak + 1)) {
        cutShortIsRefused(lineBreak);
        cutShortIsRefused(lineBreak + 1);
    }
    cutShortIsRefused(0);
    cutShortIsRefused(1);
    cutShortIsRefused(length - 1);
    for (qsizetype k = 0; k < 16; ++k)
        cutShortIsRefused(length * k / 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readAsRecord(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    roundTrip(data, size);
    return 0;
}
