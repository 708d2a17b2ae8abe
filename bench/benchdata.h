// Data sets for the benchmarks, generated on demand into a temporary folder.
//
// A tree of N notes of about 100 bytes each: 90% in the data folder itself,
// the rest spread over 50 subfolders (ten of them one level deeper). Big
// notes of 1, 10 or 15 MiB (15 MiB: the largest the note window opens) made
// of 80-character lines ending in CR LF.
//
// Every set lives in a working folder of its own that holds `data/`, so a
// benchmark changes into it and uses the store's usual "data/" prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace benchdata {

// The root of all sets: $QUILLET_BENCH_DATA when set (the driver owns it and
// removes it), otherwise a fresh temporary folder removed when the program
// ends normally.
const std::string& root();

// The working folder of a tree of `notes` notes (generated on first use).
std::string tree(std::size_t notes);

// The working folder holding data/<bigNoteTitle(mebibytes)>.txt.
std::string bigNotes(std::size_t mebibytes);
std::string bigNoteTitle(std::size_t mebibytes);

// The exact bytes of a big note (CR LF lines of 80 characters, some of them
// two-byte UTF-8), also used as the text of the save benchmarks.
std::string bigNoteText(std::size_t mebibytes);

// An empty working folder for saves (its data/ exists).
std::string scratch(const std::string& name);

// Whole-file helpers for the checks the benchmarks make before timing.
std::string readFile(const std::string& path);
// Writes the file whole: made (or emptied first), or with `inPlace` only an
// existing one emptied and written where it is.
void writeWhole(const std::string& path, const std::string& bytes, bool inPlace = false);

// Text as a JSON string, quoted (names here are UTF-8 without control
// characters; those would be escaped too).
std::string jsonString(std::string_view text);

} // namespace benchdata
