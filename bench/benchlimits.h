// The limits: the work of each hot path done the simplest fast way, with
// nothing of the program's own code, so that every figure can be compared
// with what this machine can do in the same run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace limits {

// The display names of every file under `dataFolder` in search order: in
// each folder its files first, as getdents64 returns them, then each
// subfolder depth first. Relative paths, one ".txt" removed at the end.
std::vector<std::string> walkNames(const std::string& dataFolder);

// The same walk giving each file's path as the file system takes it,
// dataFolder + "/" + its path below, ".txt" kept.
std::vector<std::string> walkPaths(const std::string& dataFolder);

// The folders that walk searches, dataFolder first, then the others in the
// order it reaches them ("data", "data/Map 01", …).
std::vector<std::string> walkFolders(const std::string& dataFolder);

// What tells whether a folder's entries may have changed since it was
// listed: its identity and its modification and status-change times.
class FolderStamps {
public:
    // The stamps of these folders as they are now.
    explicit FolderStamps(std::vector<std::string> folders);
    // How many of the folders differ from their stamp now: one stat each.
    std::size_t changed() const;
    std::size_t size() const { return folders.size(); }

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec statusChanged{};
        bool operator==(const Stamp& other) const;
    };
    static Stamp now(const std::string& folder);

    std::vector<std::string> folders;
    std::vector<Stamp> stamps;
};

// Which files hold a word, without regard to ASCII case, in their display
// name or in their bytes: every file opened, its size taken, read whole
// and closed, on `threads` threads each taking runs of neighbouring paths.
// `nameStart` is where the display name begins in each path (after the
// data folder); the name ends before one ".txt". The word is plain ASCII.
enum Found : unsigned char { notFound = 0, foundInName = 1, foundInText = 2 };
std::vector<unsigned char> findInFiles(const std::vector<std::string>& paths, std::size_t nameStart,
                                       std::string_view word, unsigned threads);
// As many threads as the process may use cores, at most eight: as many as
// the program's readers.
unsigned readerThreads();
// The display name of a path the walk of "data" found: without "data/" and
// one ".txt".
std::string_view displayNameInData(std::string_view path);

// Text folded the plain way: ASCII letters and the accented letters of
// Latin-1 lower-cased without their accents ("Ideeën" → "ideeen"), CR LF
// and a lone CR turned into LF; every other byte stays. What the search's
// answers are checked against.
std::string foldPlain(std::string_view utf8);

// A list of names, in its order, as one number: two lists with the same
// count and fingerprint hold the same names in the same order (FNV-1a over
// each name and a line break).
class ListFingerprint {
public:
    void add(std::string_view name);
    std::size_t count() const { return count_; }
    std::uint64_t value() const { return hash_; }

private:
    std::size_t count_ = 0;
    std::uint64_t hash_ = 14695981039346656037ull;
};

// The whole file in one read.
std::string readWhole(const std::string& path);

// Every line followed by `lineBreak`, a line ending at CR LF, LF or CR; the
// text ends at the first Ctrl-Z.
std::string normaliseLines(std::string_view raw, std::string_view lineBreak);

// The whole file as normaliseLines(…, "\r\n") gives it, handed back as read
// when it already is so (every line ends in CR LF, no Ctrl-Z).
std::string readLinesCrLf(const std::string& path);

// The whole file with every line ending in LF, converted in place (what a
// text box takes): CR LF and lone CRs become LF; the text ends at the first
// Ctrl-Z.
std::string readLinesForEditor(const std::string& path);

// A durable replace: a temporary file in `folder` written, fsync'ed, closed
// and renamed over folder/name, then the folder fsync'ed.
void durableWrite(const std::string& folder, const std::string& name, std::string_view text);

} // namespace limits
