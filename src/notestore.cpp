// The note store. See notestore.h for what each operation promises; this file
// holds the how, once for POSIX and once for Windows (wide-character API).
//
// Choices made here:
// - The walk of the data folder is our own: per folder, the files in the order
//   the file system enumerates them, then the subfolders depth first, driven by
//   an explicit stack so that depth never costs native stack. Every folder is
//   searched at most once, recognised by its file identity (device and inode,
//   or volume serial and file index), so no link can make the walk loop. On
//   POSIX, symbolic links to folders are not followed at all; on Windows,
//   symbolic links and junctions to folders are not followed either (other
//   reparse points, such as cloud placeholders, are ordinary folders). Wine
//   shows the host's links to folders as reparse points of no known kind,
//   which are entered: there the identity check is what ends a loop. As a
//   last guard, the walk stops descending below kMaxDepth levels.
// - A save writes a temporary file named ".quillet-<16 hex digits>.tmp" in the
//   folder of the file that holds the note (the target, when the note is a
//   symbolic link), flushes it to disk and renames it over that file. The
//   digits are a hash of that file's name, so every note has its own
//   temporary file: one left behind by a crash in the middle of a save is
//   taken over and renamed away by the next save of that note. A save holds
//   its temporary file exclusively (a lock on POSIX, no sharing on Windows)
//   until the rename is done, so two programs saving the same note at once
//   take turns instead of mixing their texts.
// - The empty title is accepted: it names the file ".txt" in the data folder,
//   which the list shows with the empty display name, so it stays reachable.
// - On every platform a title is refused when any of its parts between '/' or
//   '\' is "..". On POSIX a backslash is an ordinary character in a name, but
//   refusing "..\x" there too keeps a title's meaning the same on every system
//   that may share the data folder.
#include "notestore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace notestore {
namespace {

// Deeper than any real note folder; only a loop the identity check cannot see
// (a file system without file identities) could get here.
constexpr int kMaxDepth = 64;

constexpr char kSubstitute = 26; // Ctrl-Z: reading stops here
constexpr std::string_view kExtension = ".txt";
constexpr std::string_view kLineBreak = "\r\n";

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool isSeparator(char c) { return c == '\\' || c == '/'; }
#else
constexpr char kSeparator = '/';
bool isSeparator(char c) { return c == '/'; }
#endif

std::string notePath(const std::string& prefix, const std::string& title)
{
    std::string path;
    path.reserve(prefix.size() + title.size() + kExtension.size());
    path.append(prefix).append(title).append(kExtension);
    return path;
}

// The folder a prefix stands for: the prefix without its trailing separator.
std::string folderOfPrefix(const std::string& prefix)
{
    if (prefix.empty())
        return ".";
    if (prefix.size() > 1 && isSeparator(prefix.back()))
        return prefix.substr(0, prefix.size() - 1);
    return prefix;
}

// Paths are built from UTF-8 as char8_t text, so that on Windows the
// conversion to the wide form is UTF-8 and never the ANSI code page.
fs::path toPath(std::string_view utf8)
{
    std::u8string text(utf8.size(), u8'\0');
    if (!utf8.empty())
        std::memcpy(text.data(), utf8.data(), utf8.size());
    return fs::path(text);
}

[[noreturn]] void fail(std::string_view action, const std::string& path, const std::string& reason)
{
    std::string message;
    message.reserve(action.size() + path.size() + reason.size() + 6);
    message.append(action).append(" \"");
    // what() ends at a NUL, so a (refused) name holding one shows it as \0.
    for (char c : path) {
        if (c == '\0')
            message.append("\\0");
        else
            message.push_back(c);
    }
    message.append("\": ").append(reason);
    throw Error(message);
}

// The note file path of a title, or the ordinary error when the title is refused.
std::string acceptedNotePath(const std::string& prefix, const std::string& title)
{
    std::string path = notePath(prefix, title);
    if (!isAcceptableTitle(title))
        fail("Refused note name", path, "the title leaves the data folder or names something that is not a file");
    return path;
}

// One line per line break kind: CR LF, lone LF and lone CR all end a line;
// everything from the first Ctrl-Z on is ignored; every line gets CR LF.
// A note saved by this program is already in that form, and is then given
// back as read, without a second copy.
std::string normaliseLines(std::string raw)
{
    if (const std::size_t sub = raw.find(kSubstitute); sub != std::string::npos)
        raw.resize(sub);

    const std::string_view bytes = raw;
    const std::size_t size = bytes.size();
    // The next CR and the next LF, each searched again only once passed, so
    // every byte is looked at once whatever the mix of line breaks.
    const auto next = [bytes, size](std::size_t from, char c) { return std::min(bytes.find(c, from), size); };
    std::size_t cr = next(0, '\r');
    std::size_t lf = next(0, '\n');
    std::string text; // built from the first line that does not end in CR LF
    bool rebuilding = false;
    for (std::size_t p = 0; p != size;) {
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
        const std::size_t q = std::min(cr, lf);
        const bool crlf = q != size && bytes[q] == '\r' && q + 1 != size && bytes[q + 1] == '\n';
        if (!crlf && !rebuilding) {
            text.reserve(size + size / 32 + kLineBreak.size());
            text.append(bytes.substr(0, p));
            rebuilding = true;
        }
        if (rebuilding)
            text.append(bytes.substr(p, q - p)).append(kLineBreak);
        if (q == size)
            break;
        p = crlf ? q + 2 : q + 1;
    }
    return rebuilding ? std::move(text) : std::move(raw);
}

bool endsWithLineBreak(const std::string& text)
{
    return !text.empty() && (text.back() == '\r' || text.back() == '\n');
}

// FNV-1a over the code units of a file name: stable across runs and builds.
template <typename Char>
std::uint64_t nameHash(std::basic_string_view<Char> name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (Char c : name) {
        hash ^= static_cast<std::uint64_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The temporary file of the note whose file has this name (without folder).
template <typename Char>
std::string temporaryNameFor(std::basic_string_view<Char> noteFileName)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::uint64_t value = nameHash(noteFileName);
    std::string name = ".quillet-0000000000000000.tmp";
    for (std::size_t i = 0; i < 16; ++i) {
        name[9 + i] = digits[value & 0xF];
        value >>= 4;
    }
    return name;
}

// How often a save tries again, 10 ms apart, while another save of the same
// note holds the temporary file.
constexpr int kTemporaryAttempts = 200;

// A fingerprint of a note's bytes, fed in pieces: four independent lanes of
// eight bytes each, so that a large note costs little more than reading it.
class ContentHash {
public:
    void add(std::string_view bytes)
    {
        if (bytes.empty())
            return; // data() may be null: memcpy must not see it
        const char* p = bytes.data();
        std::size_t n = bytes.size();
        total_ += n;
        if (filled_ != 0) {
            const std::size_t take = std::min(kBlock - filled_, n);
            std::memcpy(block_ + filled_, p, take);
            filled_ += take;
            p += take;
            n -= take;
            if (filled_ < kBlock)
                return;
            mixBlock(block_);
            filled_ = 0;
        }
        for (; n >= kBlock; p += kBlock, n -= kBlock)
            mixBlock(p);
        std::memcpy(block_, p, n);
        filled_ = n;
    }
    std::uint64_t finish() const
    {
        ContentHash last = *this;
        std::memset(last.block_ + filled_, 0, kBlock - filled_);
        last.mixBlock(last.block_);
        std::uint64_t hash = total_;
        for (const std::uint64_t lane : last.lanes_) {
            hash = (hash ^ lane) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 32;
        }
        return hash;
    }

private:
    static constexpr std::size_t kBlock = 32;
    void mixBlock(const char* p)
    {
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * k, 8);
            lanes_[k] = (lanes_[k] ^ word) * 0x9E3779B97F4A7C15ull;
            lanes_[k] ^= lanes_[k] >> 29;
        }
    }
    std::uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                               0x082EFA98EC4E6C89ull};
    char block_[kBlock] = {};
    std::size_t filled_ = 0;
    std::uint64_t total_ = 0;
};

FileState stateOf(std::string_view first, std::string_view second = {})
{
    ContentHash hash;
    hash.add(first);
    hash.add(second);
    return FileState{true, first.size() + second.size(), hash.finish()};
}

#ifdef _WIN32
bool asciiEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

#endif

// Names compare as the file system compares them: without regard to (ASCII)
// case on Windows, exactly elsewhere.
bool sameName(std::string_view a, std::string_view b)
{
#ifdef _WIN32
    return asciiEqualNoCase(a, b);
#else
    return a == b;
#endif
}

#ifdef _WIN32
// Windows device names that capture a path part whatever follows their first
// dot ("nul.txt", "COM1.tar.gz") and however many spaces end them ("CON ").
bool isDeviceName(std::string_view part)
{
    std::string_view base = part.substr(0, std::min(part.find('.'), part.size()));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    static constexpr std::string_view plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : plain)
        if (asciiEqualNoCase(base, name))
            return true;
    // COM0-COM9 and LPT0-LPT9, and the superscript digits Windows also maps.
    for (std::string_view stem : {std::string_view("COM"), std::string_view("LPT")}) {
        if (base.size() < 4 || !asciiEqualNoCase(base.substr(0, 3), stem))
            continue;
        std::string_view digit = base.substr(3);
        if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')
            return true;
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3")
            return true;
    }
    return false;
}

// Win32 drops trailing dots and spaces from a path part, so a middle part made
// of nothing else (".. ", "...", " ") could climb or vanish.
bool isOnlyDotsAndSpaces(std::string_view part)
{
    if (part.empty() || part == ".")
        return false;
    for (char c : part)
        if (c != '.' && c != ' ')
            return false;
    return true;
}

std::string utf8FromWide(const wchar_t* wide, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        throw std::range_error("name is not valid UTF-16");
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length), text.data(), size,
                        nullptr, nullptr);
    return text;
}

std::string systemReason(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string reason;
    if (length > 0 && buffer) {
        try {
            reason = utf8FromWide(buffer, length);
        } catch (...) {
        }
    }
    if (buffer)
        LocalFree(buffer);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    if (reason.empty())
        reason = "Windows error " + std::to_string(code);
    return reason;
}

[[noreturn]] void failWith(std::string_view action, const std::string& path, DWORD code)
{
    fail(action, path, systemReason(code));
}

std::wstring widePath(const std::string& utf8, const std::string& shownPath)
{
    try {
        return toPath(utf8).wstring();
    } catch (const std::exception&) {
        fail("Cannot use note name", shownPath, "the name is not valid UTF-8");
    }
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    bool close()
    {
        if (!valid())
            return true;
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }
    void reset() { close(); }

private:
    HANDLE h_;
};

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};
#else
std::string systemReason(int code) { return std::generic_category().message(code); }

[[noreturn]] void failWith(std::string_view action, const std::string& path, int code)
{
    fail(action, path, systemReason(code));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports close's own error (0 when all went well).
    int close()
    {
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0)
            return errno;
        return 0;
    }

private:
    int fd_;
};
#endif

// ---------------------------------------------------------------- listing

struct Folder {
    std::string rel; // relative to the data folder, with trailing separator ("" for the data folder)
#ifdef _WIN32
    std::wstring os; // what is handed to the file system
#else
    std::string os;
#endif
    int depth;
};

struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t file;
    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept
    {
        return std::hash<std::uint64_t>()(id.file * 0x9E3779B97F4A7C15ull ^ id.volume);
    }
};

using Visited = std::unordered_set<FileIdentity, FileIdentityHash>;

// Enumerates one folder: appends its files to `found` and returns its
// subfolders in enumeration order. A folder that cannot be opened, or one
// already searched, gives nothing (no value).
#ifdef _WIN32
std::optional<std::vector<Folder>> searchFolder(const Folder& folder, const std::string& base, Visited& visited,
                                 std::vector<std::string>& found)
{
    std::vector<Folder> subfolders;
    {
        Handle dir(CreateFileW(folder.os.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!dir.valid())
            return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(dir.get(), &info)) {
            const FileIdentity id{info.dwVolumeSerialNumber,
                                  (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
            // A zero index means the file system gives no identities.
            if (id.file != 0 && !visited.insert(id).second)
                return std::nullopt;
        }
    }

    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileExW((folder.os + L"\\*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE)
        return std::nullopt;
    do {
        const wchar_t* name = entry.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        std::string utf8;
        try {
            utf8 = utf8FromWide(name, std::wcslen(name));
        } catch (const std::exception&) {
            continue; // a name that is not valid UTF-16 cannot be a note title
        }
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                              (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                               entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
            if (!link)
                subfolders.push_back({folder.rel + utf8 + kSeparator, folder.os + L'\\' + name, folder.depth + 1});
        } else {
            found.push_back(base + folder.rel + utf8);
        }
    } while (FindNextFileW(find.get(), &entry));
    return subfolders;
}
#else
std::optional<std::vector<Folder>> searchFolder(const Folder& folder, const std::string& base, Visited& visited,
                                 std::vector<std::string>& found)
{
    std::vector<Folder> subfolders;
    // O_NOFOLLOW: a subfolder swapped for a link since it was enumerated is not entered.
    const int fd = ::open(folder.os.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat self;
    if (::fstat(fd, &self) == 0 &&
        !visited.insert({static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(self.st_ino)})
             .second) {
        ::closedir(dir);
        return std::nullopt;
    }

    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            subfolders.push_back({folder.rel + name + kSeparator, folder.os + '/' + name, folder.depth + 1});
        } else if (type == DT_LNK) {
            // A link to a file is a note like any other; a link to a folder is not followed.
            struct stat st;
            if (::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                continue;
            found.push_back(base + folder.rel + name);
        } else {
            found.push_back(base + folder.rel + name);
        }
    }
    ::closedir(dir);
    return subfolders;
}
#endif

// ------------------------------------------------------------ POSIX saving

#ifndef _WIN32
// The folder part of a path, ending with its separator ("" when there is none).
std::string folderPart(const std::string& path)
{
    std::size_t i = path.size();
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    return path.substr(0, i);
}

// Follows a chain of symbolic links from the note to the file that holds its
// text, so that the save replaces that file and the links stay links.
std::string resolveLinks(const std::string& notePath)
{
    std::string path = notePath;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (hops == 40)
            failWith("Cannot save", notePath, ELOOP);
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0)
                failWith("Cannot save", notePath, errno);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        path = (!target.empty() && target[0] == '/') ? target : folderPart(path) + target;
    }
}

bool writeAll(int fd, const char* data, std::size_t size, int& error)
{
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, std::size_t(1) << 30);
        const ssize_t n = ::write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The temporary file of one save, held exclusively from its creation to the
// rename; removed unless the save went through.
class TemporaryFile {
public:
    TemporaryFile(const std::string& folder, const std::string& noteFileName, const std::string& shownPath)
        : path_(folder + temporaryNameFor(std::string_view(noteFileName)))
    {
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            // 0666 and the umask: the mode a new note would get from open().
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0)
                failWith("Cannot save", shownPath, errno);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isStillNamed(fd)) {
                if (::ftruncate(fd, 0) != 0) {
                    const int error = errno;
                    ::close(fd);
                    failWith("Cannot save", shownPath, error);
                }
                fd_ = fd;
                return;
            }
            // Another save of this note holds it, or has just renamed it away.
            ::close(fd);
            ::usleep(10000);
        }
        failWith("Cannot save", shownPath, EBUSY);
    }
    ~TemporaryFile()
    {
        // Removed while still held, so no other save's file is ever removed.
        if (fd_ >= 0 && !committed_)
            ::unlink(path_.c_str());
        if (fd_ >= 0)
            ::close(fd_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Call after the rename: releases the file, which is the note by now.
    int close()
    {
        committed_ = true;
        const int fd = std::exchange(fd_, -1);
        return (fd >= 0 && ::close(fd) != 0) ? errno : 0;
    }

private:
    bool isStillNamed(int fd) const
    {
        struct stat held, named;
        return ::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
               held.st_ino == named.st_ino;
    }

    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};
#endif

// ---------------------------------------------------------- Windows saving

#ifdef _WIN32
// An existing note is saved into the file the system finally opens for it:
// through a symbolic link to its target, so the link stays a link (Wine shows
// a host's link to a file as a plain file, but resolves it here too), and
// under the name as stored, so a title typed in another case keeps the
// note's file name. A note that cannot be opened is saved under its path.
std::wstring resolveLinks(const std::wstring& path)
{
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return path;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return path;
        if (n < final.size()) {
            final.resize(n);
            return final;
        }
        final.resize(n + 1);
    }
}

std::wstring wideFolderPart(const std::wstring& path)
{
    std::size_t i = path.size();
    while (i > 0 && path[i - 1] != L'\\' && path[i - 1] != L'/')
        --i;
    return path.substr(0, i);
}

// The temporary file of one save, held without sharing (but for the rename)
// from its creation to the rename; removed unless the save went through.
class TemporaryFile {
public:
    TemporaryFile(const std::wstring& folder, const std::wstring& noteFileName, const std::string& shownPath)
    {
        const std::string name = temporaryNameFor(std::wstring_view(noteFileName));
        path_ = folder + std::wstring(name.begin(), name.end());
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                handle_ = h;
                return;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
                failWith("Cannot save", shownPath, error);
            // Another save of this note holds it (or is removing it).
            Sleep(10);
        }
        failWith("Cannot save", shownPath, ERROR_SHARING_VIOLATION);
    }
    ~TemporaryFile()
    {
        if (!committed_)
            DeleteFileW(path_.c_str()); // marked now, gone when the handle closes
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    HANDLE handle() const { return handle_; }
    const std::wstring& path() const { return path_; }
    // Call after the rename: releases the file, which is the note by now.
    DWORD close()
    {
        committed_ = true;
        const HANDLE h = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) ? GetLastError() : 0;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
    bool committed_ = false;
};

bool writeAll(HANDLE h, const char* data, std::size_t size, DWORD& error)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t(1) << 30));
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
#endif

void createDataFolder(const std::string& prefix) noexcept
{
    try {
        std::error_code ignored;
        fs::create_directory(toPath(folderOfPrefix(prefix)), ignored);
    } catch (...) {
    }
}

} // namespace

std::string dataPrefix()
{
#ifdef _WIN32
    return "data\\";
#else
    return "data/";
#endif
}

std::vector<std::string> list(const std::string& prefix, std::vector<std::string>* folders)
{
    std::vector<std::string> found;
    std::string base = prefix;
    if (!base.empty() && !isSeparator(base.back()))
        base += kSeparator;

    Folder root{"", {}, 0};
#ifdef _WIN32
    try {
        root.os = toPath(folderOfPrefix(prefix)).wstring();
    } catch (const std::exception&) {
        return found;
    }
#else
    root.os = folderOfPrefix(prefix);
#endif

    Visited visited;
    std::vector<Folder> pending{std::move(root)};
    while (!pending.empty()) {
        Folder folder = std::move(pending.back());
        pending.pop_back();
        std::optional<std::vector<Folder>> subfolders = searchFolder(folder, base, visited, found);
        if (!subfolders)
            continue;
        if (folders)
            folders->push_back(folder.rel.empty() ? folderOfPrefix(prefix) : base + folder.rel.substr(0, folder.rel.size() - 1));
        if (folder.depth >= kMaxDepth)
            continue;
        // Pushed in reverse so that the first subfolder is searched next.
        for (auto it = subfolders->rbegin(); it != subfolders->rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return found;
}

std::string displayName(const std::string& foundPath, const std::string& prefix)
{
    std::string_view name = foundPath;
    if (name.size() >= prefix.size() && sameName(name.substr(0, prefix.size()), prefix))
        name.remove_prefix(prefix.size());
    if (name.size() >= kExtension.size() && sameName(name.substr(name.size() - kExtension.size()), kExtension))
        name.remove_suffix(kExtension.size());
    return std::string(name);
}

bool isAcceptableTitle(const std::string& title) noexcept
{
    if (title.find('\0') != std::string::npos)
        return false;
#ifdef _WIN32
    for (char c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || std::strchr(":*?\"<>|", c))
            return false;
    }
    // A leading separator is the root of the drive or a UNC name; a drive
    // letter needs ':', refused above.
    if (!title.empty() && isSeparator(title[0]))
        return false;
#else
    if (!title.empty() && title[0] == '/')
        return false;
#endif
    std::string_view rest = title;
    for (;;) {
        const std::size_t end = rest.find_first_of("/\\");
        const std::string_view part = rest.substr(0, end);
        if (part == "..")
            return false;
#ifdef _WIN32
        if (isDeviceName(part))
            return false;
        if (end != std::string_view::npos && isOnlyDotsAndSpaces(part))
            return false;
#endif
        if (end == std::string_view::npos)
            return true;
        rest.remove_prefix(end + 1);
    }
}

#ifdef _WIN32

namespace {

// The note file's bytes, as they are.
std::string readAll(const std::string& path)
{
    const std::wstring wide = widePath(path, path);
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        failWith("Cannot open", path, GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        failWith("Cannot read", path, GetLastError());

    std::string raw(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == raw.size())
            raw.resize(raw.size() * 2);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(raw.size() - have, std::size_t(1) << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), raw.data() + have, chunk, &got, nullptr))
            failWith("Cannot read", path, GetLastError());
        if (got == 0)
            break;
        have += got;
    }
    if (!file.close())
        failWith("Cannot read", path, GetLastError());
    raw.resize(have);
    return raw;
}

} // namespace

FileState write(const std::string& prefix, const std::string& title, const std::string& text)
{
    createDataFolder(prefix);
    const std::string path = acceptedNotePath(prefix, title);
    const std::wstring target = resolveLinks(widePath(path, path));
    const std::wstring folder = wideFolderPart(target);

    TemporaryFile temporary(folder, target.substr(folder.size()), path);
    const std::string_view ending = endsWithLineBreak(text) ? std::string_view() : kLineBreak;
    DWORD error = 0;
    if (!writeAll(temporary.handle(), text.data(), text.size(), error) ||
        !writeAll(temporary.handle(), ending.data(), ending.size(), error))
        failWith("Cannot save", path, error);
    if (!FlushFileBuffers(temporary.handle()))
        failWith("Cannot save", path, GetLastError());
    if (!MoveFileExW(temporary.path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failWith("Cannot replace", path, GetLastError());
    if ((error = temporary.close()) != 0)
        failWith("Cannot save", path, error);
    return stateOf(text, ending);
}

void remove(const std::string& prefix, const std::string& title) noexcept
{
    try {
        if (!isAcceptableTitle(title))
            return;
        DeleteFileW(toPath(notePath(prefix, title)).c_str());
    } catch (...) {
    }
}

bool exists(const std::string& prefix, const std::string& title) noexcept
{
    try {
        if (!isAcceptableTitle(title))
            return false;
        return GetFileAttributesW(toPath(notePath(prefix, title)).c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return false;
    }
}

#else

namespace {

// The note file's bytes, as they are.
std::string readAll(const std::string& path)
{
    // O_NONBLOCK: a FIFO under a note's name must not hang the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        failWith("Cannot open", path, errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        failWith("Cannot read", path, errno);
    if (S_ISDIR(st.st_mode))
        failWith("Cannot read", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        fail("Cannot read", path, "not a regular file");
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    // One read of the whole file (one byte more than its size, to see the end).
    std::string raw(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == raw.size())
            raw.resize(raw.size() * 2);
        const ssize_t n = ::read(file.get(), raw.data() + have, raw.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith("Cannot read", path, errno);
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (const int error = file.close())
        failWith("Cannot read", path, error);
    raw.resize(have);
    return raw;
}

} // namespace

FileState write(const std::string& prefix, const std::string& title, const std::string& text)
{
    createDataFolder(prefix);
    const std::string path = acceptedNotePath(prefix, title);
    const std::string target = resolveLinks(path);
    const std::string folder = folderPart(target);

    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // Renaming needs only the folder's permission; a note the user may not
    // write stays as it is, as it would when written in place.
    if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        failWith("Cannot save", path, errno);

    TemporaryFile temporary(folder, target.substr(folder.size()), path);
    const std::string_view ending = endsWithLineBreak(text) ? std::string_view() : kLineBreak;
    int error = 0;
    if (replacing && ::fchmod(temporary.fd(), old.st_mode & 07777) != 0)
        failWith("Cannot save", path, errno);
    if (!writeAll(temporary.fd(), text.data(), text.size(), error) ||
        !writeAll(temporary.fd(), ending.data(), ending.size(), error))
        failWith("Cannot save", path, error);
    if (::fsync(temporary.fd()) != 0)
        failWith("Cannot save", path, errno);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        failWith("Cannot replace", path, errno);
    if ((error = temporary.close()) != 0)
        failWith("Cannot save", path, error);

    // Make the rename itself durable. The note has been replaced by now, so a
    // folder that cannot be synced (some file systems refuse) is no failure.
    const std::string folderName = folder.empty() ? "." : folder;
    FileDescriptor dir(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return stateOf(text, ending);
}

void remove(const std::string& prefix, const std::string& title) noexcept
{
    try {
        if (!isAcceptableTitle(title))
            return;
        ::unlink(notePath(prefix, title).c_str());
    } catch (...) {
    }
}

bool exists(const std::string& prefix, const std::string& title) noexcept
{
    try {
        if (!isAcceptableTitle(title))
            return false;
        struct stat st;
        return ::lstat(notePath(prefix, title).c_str(), &st) == 0;
    } catch (...) {
        return false;
    }
}

#endif

std::string read(const std::string& prefix, const std::string& title, FileState* state)
{
    const std::string path = acceptedNotePath(prefix, title);
    std::string raw = readAll(path);
    if (state)
        *state = stateOf(raw);
    return normaliseLines(std::move(raw));
}

bool unchangedSince(const std::string& prefix, const std::string& title, const FileState& known) noexcept
{
    try {
        if (!exists(prefix, title))
            return !known.exists;
        if (!known.exists)
            return false;
        const std::string path = notePath(prefix, title);
        std::error_code error;
        const std::uintmax_t size = fs::file_size(toPath(path), error);
        if (error || size != known.size)
            return false; // no need to read it
        return stateOf(readAll(path)) == known;
    } catch (...) {
        return false;
    }
}

} // namespace notestore
