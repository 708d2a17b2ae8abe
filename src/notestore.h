// The note store: every note is one UTF-8 text file under the data folder,
// named after its title. The folder is the program's whole state, so this
// module is the only code that touches the disk. It is plain standard C++ plus
// the operating system's file API (no Qt), so it builds with MinGW as well.
//
// All strings are UTF-8. The prefix ("data\" on Windows, "data/" elsewhere) is
// passed in by the caller; the store keeps no state of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace notestore {

// What a note's file held when it was read or written: enough to tell later
// whether another program has changed it since.
struct FileState {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0; // of the file's bytes
    bool operator==(const FileState&) const = default;
};

// Raised by read and write. what() names the file and the file system's reason.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "data\" on Windows, "data/" elsewhere: the folder `data` under the working
// directory followed by the platform's separator.
std::string dataPrefix();

// Every file under the data folder, in search order: in each folder its files
// first, in enumeration order, then each subfolder depth first. Each entry is
// the prefix followed by the path relative to the data folder. A missing data
// folder gives an empty list; unreadable subfolders and directory loops are
// skipped. `folders`, when given, receives every folder that was searched,
// the data folder first (without trailing separator).
std::vector<std::string> list(const std::string& prefix, std::vector<std::string>* folders = nullptr);

// The list entry for one found path: the prefix removed once at the start and
// one ".txt" removed at the end, so that prefix + name + ".txt" names the very
// file that was found. Case-insensitive where the file system is (Windows).
std::string displayName(const std::string& foundPath, const std::string& prefix);

// The note's text: every line followed by CR LF, where a line ends at CR LF,
// a lone LF or a lone CR, and reading stops at the first byte 26 (Ctrl-Z).
// `state`, when given, receives what the file held.
std::string read(const std::string& prefix, const std::string& title, FileState* state = nullptr);

// Replaces the note with text plus one CR LF (none is added when the text
// already ends with a line break). The data folder is created when missing;
// the save goes through a temporary file that is flushed and renamed over the
// note, so a failure or crash leaves the old note whole. Returns what the
// note's file holds now.
FileState write(const std::string& prefix, const std::string& title, const std::string& text);

// Deletes the note's file. Failures are deliberately ignored.
void remove(const std::string& prefix, const std::string& title) noexcept;

// Whether the note's file still holds what `known` describes (a missing file
// matches a state that does not exist). Reads the file only when its size
// is unchanged.
bool unchangedSince(const std::string& prefix, const std::string& title, const FileState& known) noexcept;

// Whether a note of this title exists (as the file system compares names).
bool exists(const std::string& prefix, const std::string& title) noexcept;

// Whether the title stays inside the data folder and names a possible note:
// not absolute, no drive, root or UNC prefix, no ".." component, no NUL, and on
// Windows no reserved device name and none of the characters : * ? " < > |.
bool isAcceptableTitle(const std::string& title) noexcept;

} // namespace notestore
