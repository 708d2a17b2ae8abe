// What one recovery record file holds: a few lines of header, then the
// unsaved text's bytes as they are.
//
//   quillet-recovery 1
//   kind note|new-note
//   data <the absolute data folder, hex>
//   file <the note's file as the list found it, hex>
//   title <its entry in the list, or the new note's title, hex>
//   state <1 when the file existed, else 0> <its size> <the hash of its bytes>
//   text <the text's length in bytes>
//   <the text>
//
// Kept apart from the journal's files and threads, so that the format can be
// read and fuzzed on its own.
#pragma once

#include "recovery/recoveryjournal.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace recoveryrecord {

// The record of `entry` (its `record` is not part of it), for the data
// folder `dataFolder` (absolute).
QByteArray serialised(const RecoveryJournal::Entry& entry, const std::string& dataFolder);

// The entry a record holds, or nothing unless the bytes are a whole record
// for the data folder `dataFolder`, exactly as serialised writes it: a record
// cut short, of another data folder or damaged is not read.
std::optional<RecoveryJournal::Entry> parsed(const QByteArray& bytes, const std::string& dataFolder);

} // namespace recoveryrecord
