// The note store: every note is one UTF-8 text file under the data folder,
// and the folder is the program's whole state: this module is the only code
// that touches it. It is plain standard C++ plus the operating system's file
// API (no Qt), so it builds with MinGW as well.
//
// All strings are UTF-8. The prefix ("data\" on Windows, "data/" elsewhere) is
// passed in by the caller; the store keeps no state of its own.
//
// A note is reached in one of two ways. A listed note is read and written
// through the very path the list found (a FoundPath), whatever its name,
// extension or bytes, so a list entry always opens the file it stands for. A
// new note (or a copy) is written by title: prefix + title + ".txt". Bytes
// after a Ctrl-Z (byte 26) are kept apart from the text and written back
// unchanged.
//
// The list leaves out in-progress temporary files, the store's own and those
// of sync engines, and follows links to folders (never twice into one folder).
//
// Failures throw Error, which carries a reason to switch on, the path as the
// user would read it and the system's own text, so that the caller can word
// the report in the user's language.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace notestore {

// A file's path as list() found it: the prefix, then a path inside the data
// folder. Its own type, so that a title is never taken for one.
struct FoundPath {
    std::string path;

    FoundPath() = default;
    explicit FoundPath(std::string foundPath)
        : path(std::move(foundPath))
    {
    }
    bool operator==(const FoundPath&) const = default;
};

// What a note's file held when it was read or written: enough to tell later
// whether another program has changed it since.
struct FileState {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0; // of the file's bytes
    bool operator==(const FileState&) const = default;
};

// What changes with every write of a file, and when another file takes its
// name: the file's identity (device and inode; volume serial and file index),
// its size, and its last modification and status change to the nanosecond (100
// ns on Windows). A reused inode number alone never makes two versions equal.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileVersion&) const = default;
};

// Raised by the store. what() (English) names the file and the file system's
// reason; reason(), path() and systemText() give the same in parts.
class Error : public std::runtime_error {
public:
    enum class Reason {
        NotFound, // the file or a folder on its way is missing
        NoPermission, // the user may not read, write or delete it
        DiskFull, // no room left (or the user's quota is used up)
        NotARegularFile, // a device, pipe or socket, not a file
        IsAFolder, // a folder has the note's name
        NameTooLong, // the file system does not take a name this long
        RefusedName, // a name the store or the file system refuses
        InUse, // another program holds the file
        ReadOnlyFileSystem, // the disk is mounted or protected read-only
        TooLarge, // larger than the file system or the process allows
        AlreadyExists, // another file (or folder) has the name a rename would give
        Other, // anything else: systemText() says what
    };
    // What the store was doing when it failed.
    enum class Action {
        Open, // opening a file to read it
        Read, // reading it
        Save, // writing, flushing or renaming a note (or a file kept as durably)
        Delete, // deleting a note
        Rename, // giving a note another name
        UseName, // taking a name or path the store refuses
        Other, // the caller's own errors
    };

    // An error of the caller's own, with Reason::Other, Action::Other and no path.
    explicit Error(const std::string& message);
    // what() is `<action> "path": systemText`, e.g. Cannot save "data/x.txt": No space left on device.
    Error(Reason reason, Action action, const std::string& path, std::string systemText);

    Reason reason() const noexcept;
    Action action() const noexcept;
    // The path as the user would read it: valid UTF-8 (a byte that is not
    // UTF-8 shows as U+FFFD, a NUL as \0); empty for the caller's own errors.
    const std::string& path() const noexcept;
    // The system's own words for the reason (English or the system's language).
    const std::string& systemText() const noexcept;

private:
    struct Details;
    std::shared_ptr<const Details> details_; // shared: copying an exception must not throw
};

// What a note's file holds, read by found path: the text as read() gives it,
// the file's bytes from the first byte 26 on, exactly (empty when there is
// none), the state of the whole file, and its version when it was opened.
struct NoteContent {
    std::string text;
    std::string tail;
    FileState state;
    FileVersion version;
};

// The separator the store puts between folders, and every character that
// separates the parts of a title or path (Windows takes both slashes).
#ifdef _WIN32
inline constexpr char separator = '\\';
inline constexpr std::string_view separators = "\\/";
#else
inline constexpr char separator = '/';
inline constexpr std::string_view separators = "/";
#endif

// "data\" on Windows, "data/" elsewhere: the folder `data` under the working
// directory followed by the platform's separator.
std::string dataPrefix();

// Makes the data folder when it is missing (one level, as a save does).
// Throws Error when there is none afterwards (a file has its name, say).
void makeDataFolder(const std::string& prefix);

// Every file under the data folder, in search order: in each folder its files
// first, in enumeration order, then each subfolder depth first. Each entry is
// the prefix followed by the path relative to the data folder (the found
// path). Links to folders are followed, the data folder itself may be one; a
// folder reached twice is searched once, by the first path in search order,
// and through a link its files keep the link's name. Left out are temporary
// files that are no notes: the store's own (".quillet-" + 16 hex digits +
// ".tmp") and those sync engines write while a file is on its way (Syncthing's
// ".syncthing.*.tmp" and "~syncthing~*.tmp"); every other file is listed. A
// missing data folder gives an empty list; unreadable subfolders are skipped.
// `folders`, when given, receives every folder that was searched, the data
// folder first (without trailing separator).
std::vector<std::string> list(const std::string& prefix, std::vector<std::string>* folders = nullptr);

// --- One folder at a time ----------------------------------------------------
// What list() does, one folder at a time, for a caller that keeps the list and
// looks again only at the folders that changed. Walking the data folder with
// listFolder (files first, then each subfolder depth first, no folder twice
// by its identity, no subfolders searched below deepestFolderLevel) gives
// exactly what list() gives.

// The level of the deepest folder whose subfolders are searched: the data
// folder is level 0. Only a loop that folder identities cannot tell (a file
// system without them) gets this deep.
inline constexpr int deepestFolderLevel = 64;

// What tells one folder from another on its file system (device and inode, or
// volume serial and file index).
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// For unordered containers of folders by their identity.
struct FolderIdentityHash {
    std::size_t operator()(const FolderIdentity& id) const noexcept
    {
        return std::hash<std::uint64_t>()(id.file * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
};

// The coarsest timestamps of the file systems in use (FAT keeps two seconds).
inline constexpr std::chrono::nanoseconds coarsestTimestamp = std::chrono::seconds(2);

// When a folder's entries last changed, as far as its file system tells.
struct FolderStamp {
    FolderIdentity identity;
    std::int64_t modified = 0; // last modification, in the file system's units
    std::int64_t changed = 0; // last status change (POSIX; also moved by a reset of `modified`)
    bool exists = false;
    // How long before the stamp was taken the folder last changed. Within the
    // span of the file system's coarsest timestamps a further change could
    // still leave the stamp as it is (see coarsestTimestamp).
    std::chrono::nanoseconds age{0};
    bool changedWithin(std::chrono::nanoseconds span) const { return age < span; }
    // Equal when the folder is the same and nothing moved its times; its age
    // does not count.
    bool operator==(const FolderStamp& other) const
    {
        return identity == other.identity && modified == other.modified && changed == other.changed &&
               exists == other.exists;
    }
};

// One folder's own entries, each in enumeration order, as list() takes them:
// its files (the same temporaries left out) and its subfolders (links to
// folders included). The stamp is taken before the entries are read, so a
// change while they are read leaves a stamp that differs next time.
struct FolderListing {
    FolderStamp stamp;
    std::vector<std::string> files; // names
    // One per file: what changes when another file takes its place (a save
    // by rename): its inode number, on Windows its size and write time.
    std::vector<std::uint64_t> versions;
    std::vector<std::string> subfolders; // names
};

// Lists the folder `relative` (empty for the data folder itself, otherwise
// its path relative to the data folder with a trailing separator, as in
// "Map/Archief/"). The found path of a file is prefix + relative + name.
// Nothing when the folder cannot be opened.
std::optional<FolderListing> listFolder(const std::string& prefix, const std::string& relative);

// The stamp of that folder now, without reading its entries (exists is false
// when it cannot be opened).
FolderStamp folderStamp(const std::string& prefix, const std::string& relative) noexcept;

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

// Deletes the note's file. Failures are deliberately ignored (remove() of a
// FoundPath reports them).
void remove(const std::string& prefix, const std::string& title) noexcept;

// Whether the note's file still holds what `known` describes (a missing file
// matches a state that does not exist). Reads the file only when its size
// is unchanged.
bool unchangedSince(const std::string& prefix, const std::string& title, const FileState& known) noexcept;

// Whether a note of this title exists (as the file system compares names).
bool exists(const std::string& prefix, const std::string& title) noexcept;

// Whether the title stays inside the data folder and names a possible note:
// not absolute, no drive, root or UNC prefix, no ".." component, no control
// character (C0, DEL or C1, which includes NUL and line breaks), and on Windows
// no reserved device name and none of the characters : * ? " < > |.
bool isAcceptableTitle(const std::string& title) noexcept;

// `title` + `suffix` (a copy's " (kopie)"), with the last part of the title
// shortened as far as needed (never inside a UTF-8 sequence) for that part +
// suffix + ".txt" to fit the file system's limit on a name: what the folder's
// file system says, at most 255 bytes. On Windows the name is also kept short
// enough for the whole path to stay within the classic 260-character limit.
std::string fitTitle(const std::string& prefix, const std::string& title, std::string_view suffix);

// --- Notes by the path the list found ----------------------------------------
// A FoundPath is an entry of list(prefix). It is accepted only when it lies
// inside the data folder: the prefix, then a relative path with no ".." part
// that names a file (anything else is refused with Reason::RefusedName).

// The note's text and what follows its first byte 26. Throws Error.
NoteContent read(const std::string& prefix, const FoundPath& file);
// The same, or nothing when the file holds more than `largest` bytes: such a
// file is not read at all (a data folder may hold a video). Throws Error.
std::optional<NoteContent> readUpTo(const std::string& prefix, const FoundPath& file, std::uint64_t largest);

// Replaces the file as write() by title does (temporary file, flushed,
// renamed over it): the text, plus CR LF when it does not end with a line
// break, then `tail` unchanged (as read() gave it: empty, or starting with
// byte 26). The data folder is not created. Returns what the file holds now.
// Throws Error.
FileState write(const std::string& prefix, const FoundPath& file, const std::string& text, std::string_view tail = {});

// Whether the file still holds what `known` describes (as unchangedSince by title).
bool unchangedSince(const std::string& prefix, const FoundPath& file, const FileState& known) noexcept;

// Whether the file still exists.
bool exists(const std::string& prefix, const FoundPath& file) noexcept;

// The file's version now (links followed); nothing when it cannot be told
// (missing, refused, no file).
std::optional<FileVersion> version(const std::string& prefix, const FoundPath& file) noexcept;

// The file's size in bytes; nothing when it cannot be told (missing, refused).
std::optional<std::uint64_t> size(const std::string& prefix, const FoundPath& file) noexcept;

// Gives the file the name of `title` inside the data folder and returns its
// new found path. The file keeps its kind: a note whose file ends in ".txt"
// becomes title + ".txt"; any other file keeps its own extension (the title
// may end with it or leave it out: "foto.jpg" renamed "vakantie" becomes
// "vakantie.jpg"). Folders named in the title are made when missing. A
// rename never replaces a file, also not one that appears meanwhile
// (Reason::AlreadyExists); a change of case alone is a rename also where the
// file system ignores case. The title is checked as write() by title checks
// it. Throws Error.
FoundPath rename(const std::string& prefix, const FoundPath& file, const std::string& title);

// Deletes the file. Unlike remove() by title this reports failures: a file
// that is already gone is no failure; one that exists and cannot be deleted
// throws Error.
void remove(const std::string& prefix, const FoundPath& file);

// --- Files that are not notes ---------------------------------------------------
// The program's own files outside the data folder (the recovery journal) are
// saved as notes are: a temporary file beside it, flushed to disk and renamed
// over it. The folder must exist. Throws Error.
void replaceFileDurably(const std::string& path, std::string_view bytes);

} // namespace notestore
