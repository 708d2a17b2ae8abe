// The note store's file-system part on POSIX: the walk, reading, the atomic
// save and deletion with open/openat, readdir, rename and friends.
//
// Choices made here:
// - The walk follows symbolic links to folders (the data folder may be one);
//   the identity of each folder (device and inode) keeps it from searching a
//   folder twice. A link to a file is listed like any other file, also when it
//   dangles.
// - A save writes a temporary file named ".quillet-<16 hex digits>.tmp" in the
//   folder of the file that holds the note (the target, when the note is a
//   symbolic link), flushes it to disk, renames it over that file and syncs
//   the folder. The digits are a hash of that file's name, so every note has
//   its own temporary file: one left behind by a crash in the middle of a save
//   is taken over and renamed away by the next save of that note. A save holds
//   its temporary file with an exclusive lock until the rename is done, so two
//   programs saving the same note at once take turns instead of mixing their
//   texts.
// - A replaced note keeps its permission bits; a note the user may not write
//   is not replaced, although the folder would allow the rename.
// - errno values become the Error reasons the caller words for the user.
#include "store/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace notestore::detail {
namespace {

Error::Reason reasonOf(int code)
{
    using Reason = Error::Reason;
    switch (code) {
    case ENOENT:
    case ENOTDIR: return Reason::NotFound;
    case EACCES:
    case EPERM: return Reason::NoPermission;
    case ENOSPC:
    case EDQUOT: return Reason::DiskFull;
    case EFBIG:
    case EOVERFLOW: return Reason::TooLarge;
    case EISDIR: return Reason::IsAFolder;
    case ENAMETOOLONG: return Reason::NameTooLong;
    case EILSEQ: // a name the file system cannot store (not in its encoding)
        return Reason::RefusedName;
    case EROFS: return Reason::ReadOnlyFileSystem;
    case EBUSY:
    case ETXTBSY: return Reason::InUse;
    case EEXIST:
    case ENOTEMPTY: return Reason::AlreadyExists;
    default: return Reason::Other;
    }
}

[[noreturn]] void failWith(Error::Action action, const std::string& path, int code)
{
    fail(reasonOf(code), action, path, std::generic_category().message(code));
}

// What a folder entry is, following a symbolic link to what it names.
enum class EntryKind { File, Folder, Gone };

EntryKind kindOf(int folderFd, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return EntryKind::Folder;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return EntryKind::File;
    struct stat st;
    if (::fstatat(folderFd, entry.d_name, &st, 0) == 0)
        return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
    // A dangling link is still a file of the folder; an entry that went away is not.
    return ::fstatat(folderFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? EntryKind::File : EntryKind::Gone;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd)
    {
    }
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
// The directory stream of one open folder, closed with it.
class DirectoryStream {
public:
    explicit DirectoryStream(DIR* dir)
        : dir_(dir)
    {
    }
    ~DirectoryStream()
    {
        if (dir_)
            ::closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// The folder part of a path, ending with its separator ("" when there is none).
std::string folderPart(const std::string& path)
{
    std::size_t i = path.size();
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    return path.substr(0, i);
}

// Follows a chain of symbolic links from the note to the file that holds its
// text, so that the save replaces that file and the links stay links. `st`
// gets what is there (`found` false: nothing yet).
std::string resolveLinks(const std::string& notePath, struct stat& st, bool& found)
{
    std::string path = notePath;
    for (int hops = 0;; ++hops) {
        found = ::lstat(path.c_str(), &st) == 0;
        if (!found || !S_ISLNK(st.st_mode))
            return path;
        if (hops == 40)
            failWith(Error::Action::Save, notePath, ELOOP);
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0)
                failWith(Error::Action::Save, notePath, errno);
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
                failWith(Error::Action::Save, shownPath, errno);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isStillNamed(fd)) {
                if (::ftruncate(fd, 0) != 0) {
                    const int error = errno;
                    ::close(fd);
                    failWith(Error::Action::Save, shownPath, error);
                }
                fd_ = fd;
                return;
            }
            // Another save of this note holds it, or has just renamed it away.
            ::close(fd);
            ::usleep(10000);
        }
        failWith(Error::Action::Save, shownPath, EBUSY);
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
// Nanoseconds since the epoch.
std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FolderStamp stampFrom(const struct stat& st)
{
    FolderStamp stamp;
    stamp.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
    stamp.exists = true;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    stamp.age = std::chrono::nanoseconds(nanoseconds(now) - std::max(stamp.modified, stamp.changed));
    return stamp;
}

} // namespace

bool sameName(std::string_view a, std::string_view b)
{
    return a == b;
}

bool isRefusedCharacter(char)
{
    return false;
}

bool isRefusedPart(std::string_view, bool)
{
    return false;
}

std::size_t nameLimit(const std::string& folder)
{
    // NAME_MAX of the common Linux file systems; a folder whose file system
    // says less (or the folder is missing: then this) decides.
    constexpr long kCommonLimit = 255;
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return static_cast<std::size_t>(limit > 0 && limit < kCommonLimit ? limit : kCommonLimit);
}

std::optional<NativeString> nativeFolder(const std::string& utf8Folder)
{
    return utf8Folder;
}

std::optional<FolderContents> searchFolder(const Folder& folder, Visited& visited, bool withVersions)
{
    const int fd = ::open(folder.os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    DirectoryStream dir(::fdopendir(fd));
    if (!dir.get()) {
        ::close(fd);
        return std::nullopt;
    }
    FolderContents contents;
    struct stat self;
    if (::fstat(fd, &self) == 0) {
        contents.stamp = stampFrom(self);
        if (!visited.insert(contents.stamp.identity).second)
            return std::nullopt;
    }

    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        switch (kindOf(fd, *entry)) {
        case EntryKind::Folder:
            contents.subfolders.push_back({folder.rel + name + separator, folder.os + '/' + name, folder.depth + 1});
            break;
        case EntryKind::File:
            contents.files.emplace_back(name);
            if (withVersions)
                contents.fileVersions.push_back(static_cast<std::uint64_t>(entry->d_ino));
            break;
        case EntryKind::Gone: break;
        }
    }
    return contents;
}

FolderStamp stampOf(const NativeString& folder) noexcept
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return stampFrom(st);
}

namespace {

FileVersion versionFrom(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

} // namespace

std::optional<FileVersion> versionAt(const std::string& path) noexcept
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return versionFrom(st);
}

std::optional<std::string> readAllUpTo(const std::string& path, std::uint64_t largest, FileVersion* version)
{
    // O_NONBLOCK: a FIFO under a note's name must not hang the open. Only
    // regular files are read, and on those the flag changes nothing.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        failWith(Error::Action::Open, path, errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        failWith(Error::Action::Read, path, errno);
    if (S_ISDIR(st.st_mode))
        failWith(Error::Action::Read, path, EISDIR);
    if (!S_ISREG(st.st_mode))
        fail(Error::Reason::NotARegularFile, Error::Action::Read, path, "not a regular file");
    if (version)
        *version = versionFrom(st);
    if (static_cast<std::uint64_t>(st.st_size) > largest)
        return std::nullopt;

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
            failWith(Error::Action::Read, path, errno);
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
        // All the file held when it was opened, and less than asked for: its
        // end, without a further call to learn that. (A read that stops
        // short before that, as some network file systems do, reads on.)
        if (have >= static_cast<std::size_t>(st.st_size) && have < raw.size())
            break;
    }
    if (const int error = file.close())
        failWith(Error::Action::Read, path, error);
    raw.resize(have);
    return raw;
}

void replaceFile(const std::string& path, std::span<const std::string_view> pieces)
{
    struct stat old;
    bool found = false;
    const std::string target = resolveLinks(path, old, found);
    const std::string folder = folderPart(target);
    const bool replacing = found && S_ISREG(old.st_mode);

    // Renaming needs only the folder's permission; a note the user may not
    // write stays as it is, as it would when written in place.
    if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        failWith(Error::Action::Save, path, errno);

    TemporaryFile temporary(folder, target.substr(folder.size()), path);
    int error = 0;
    if (replacing && ::fchmod(temporary.fd(), old.st_mode & 07777) != 0)
        failWith(Error::Action::Save, path, errno);
    for (std::string_view piece : pieces)
        if (!writeAll(temporary.fd(), piece.data(), piece.size(), error))
            failWith(Error::Action::Save, path, error);
    if (::fsync(temporary.fd()) != 0)
        failWith(Error::Action::Save, path, errno);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        failWith(Error::Action::Save, path, errno);
    if ((error = temporary.close()) != 0)
        failWith(Error::Action::Save, path, error);

    // Make the rename itself durable. The note has been replaced by now, so a
    // folder that cannot be synced (some file systems refuse) is no failure.
    const std::string folderName = folder.empty() ? "." : folder;
    FileDescriptor dir(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

namespace {

// Makes a rename durable: the folders that lost and got the name are synced
// (a folder that cannot be synced is no failure, the rename is done).
void syncFoldersOf(const std::string& from, const std::string& to)
{
    for (const std::string& path : {folderPart(from), folderPart(to)}) {
        FileDescriptor dir(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }
}

// Whether `to` names the very file `from` names, by another spelling of its
// name (where the file system ignores case), not by a second link.
bool sameFileRespelled(const std::string& from, const std::string& to)
{
    struct stat a, b;
    if (::lstat(from.c_str(), &a) != 0 || ::lstat(to.c_str(), &b) != 0)
        return false;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || folderPart(from) != folderPart(to))
        return false;
    const auto lower = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name;
    };
    return lower(from) == lower(to);
}

// rename(2) that fails where `to` exists, on file systems that lack
// RENAME_NOREPLACE too: there a hard link takes the name (which it never
// replaces) and the old name goes; where no hard links can be made either,
// an empty file claims the name exclusively and the rename replaces only
// that. Returns 0 or the error.
int renameExclusively(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno != EPERM && errno != ENOTSUP && errno != EMLINK)
        return errno;
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0)
        return errno;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace

void renameWithoutReplacing(const std::string& from, const std::string& to)
{
    int error = 0;
    if (sameFileRespelled(from, to)) {
        // The name is taken by the file itself: through a name of its own.
        const std::string between =
            folderPart(to) + temporaryNameFor(std::string_view(to).substr(folderPart(to).size()));
        error = renameExclusively(from, between);
        if (error == 0 && (error = renameExclusively(between, to)) != 0)
            ::rename(between.c_str(), from.c_str());
    } else {
        error = renameExclusively(from, to);
    }
    if (error != 0)
        failWith(Error::Action::Rename, error == EEXIST || error == ENOTEMPTY ? to : from, error);
    syncFoldersOf(from, to);
}

void removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        failWith(Error::Action::Delete, path, errno);
}

bool fileExists(const std::string& path) noexcept
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace notestore::detail
