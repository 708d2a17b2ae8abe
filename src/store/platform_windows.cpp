// The note store's file-system part on Windows, with the wide-character API:
// the walk, reading, the atomic save and deletion. Names go to the system as
// UTF-16 converted from UTF-8, never through the ANSI code page.
//
// Choices made here:
// - Names compare without regard to (ASCII) case, as the file system does.
// - Besides the shared rules, a title or found path is refused when it holds
//   one of : * ? " < > | or a byte below 32 (no Windows name holds them), or
//   when a part of it is a device name (CON, NUL, COM1 ...) or a middle part
//   is made of dots and spaces only. These rules are plain C++ without Win32
//   calls, in notestore_windows_rules.cpp, so that they are fuzzed natively.
// - The walk follows symbolic links and junctions to folders, as it enters
//   every other folder (Wine shows the host's links to folders as reparse
//   points of no known kind); the identity of each folder (volume serial and
//   file index) keeps it from searching a folder twice. Names that are not
//   valid UTF-16 cannot be titles and are left out.
// - A save writes a temporary file named ".quillet-<16 hex digits>.tmp" in the
//   folder of the file that holds the note, flushes it and renames it over
//   that file (write-through). The digits are a hash of that file's name, so
//   every note has its own temporary file. A save holds its temporary file
//   without sharing until the rename is done, so two programs saving the same
//   note at once take turns instead of mixing their texts.
// - Win32 error codes become the Error reasons the caller words for the user;
//   "access denied" on a folder is reported as a folder in the way.
#include "store/platform.h"
#include "store/windowsnames.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <utility>

namespace notestore::detail {
namespace {

// The longest name NTFS takes, in UTF-16 units.
constexpr std::size_t kMaxNameUnits = 255;

std::string utf8FromWide(const wchar_t* wide, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        throw std::range_error("name is not valid UTF-16");
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(length), text.data(), size, nullptr,
                        nullptr);
    return text;
}

std::string systemReason(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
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

Error::Reason reasonOf(DWORD code)
{
    using Reason = Error::Reason;
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Reason::NotFound;
    case ERROR_ACCESS_DENIED: return Reason::NoPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Reason::DiskFull;
    case ERROR_FILE_TOO_LARGE: return Reason::TooLarge;
    case ERROR_FILENAME_EXCED_RANGE: return Reason::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Reason::RefusedName;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return Reason::InUse;
    case ERROR_WRITE_PROTECT: return Reason::ReadOnlyFileSystem;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return Reason::AlreadyExists;
    default: return Reason::Other;
    }
}

bool isFolder(const std::string& path) noexcept
{
    try {
        const DWORD attributes = GetFileAttributesW(toPath(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    } catch (...) {
        return false;
    }
}

[[noreturn]] void failWith(Error::Action action, const std::string& path, DWORD code)
{
    // Windows says "access denied" when a folder stands where a file is expected.
    const Error::Reason reason =
        code == ERROR_ACCESS_DENIED && isFolder(path) ? Error::Reason::IsAFolder : reasonOf(code);
    fail(reason, action, path, systemReason(code));
}

std::wstring widePath(const std::string& utf8, const std::string& shownPath)
{
    try {
        return toPath(utf8).wstring();
    } catch (const std::exception&) {
        fail(Error::Reason::RefusedName, Error::Action::UseName, shownPath, "the name is not valid UTF-8");
    }
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE)
        : h_(h)
    {
    }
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
    explicit FindHandle(HANDLE h)
        : h_(h)
    {
    }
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
                failWith(Error::Action::Save, shownPath, error);
            // Another save of this note holds it (or is removing it).
            Sleep(10);
        }
        failWith(Error::Action::Save, shownPath, ERROR_SHARING_VIOLATION);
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
// Renames the temporary file over the note. Another save of the same note may
// still hold the note (its own temporary file, renamed a moment ago, until it
// closes it), and so may a virus scanner: the rename is tried again a few
// times, 10 ms apart, before it counts as failed.
bool renameOver(const std::wstring& temporary, const std::wstring& target)
{
    constexpr int attempts = 50;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == attempts)
            return false;
        Sleep(10);
    }
}

} // namespace

bool sameName(std::string_view a, std::string_view b)
{
    return windowsrules::sameName(a, b);
}

bool isRefusedCharacter(char c)
{
    return windowsrules::isRefusedCharacter(c);
}

bool isRefusedPart(std::string_view part, bool isLast)
{
    return windowsrules::isRefusedPart(part, isLast);
}

std::size_t nameLimit(const std::string& folder)
{
    // A name of at most this many bytes of UTF-8 has no more UTF-16 units.
    constexpr std::size_t kNameMax = kMaxNameUnits;
    // Without long-path support a whole path stays below MAX_PATH characters:
    // what the folder's full path leaves of that is the room for the name.
    std::wstring probe;
    try {
        probe = toPath(folder).wstring() + L'x';
    } catch (const std::exception&) {
        return kNameMax;
    }
    const DWORD length = GetFullPathNameW(probe.c_str(), 0, nullptr, nullptr); // with the terminating NUL
    if (length < 2)
        return kNameMax;
    const std::size_t folderLength = length - 2; // without the 'x' and the NUL, with the separator
    const std::size_t room = folderLength < MAX_PATH - 1 ? MAX_PATH - 1 - folderLength : 0;
    return std::min(kNameMax, room);
}

std::optional<NativeString> nativeFolder(const std::string& utf8Folder)
{
    try {
        return toPath(utf8Folder).wstring();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

std::int64_t ticks(const FILETIME& time)
{
    return static_cast<std::int64_t>((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The stamp of an open folder; `exists` false when it is no folder or the
// system tells nothing.
FolderStamp stampOfOpen(HANDLE folder)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    FolderStamp stamp;
    stamp.identity = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    stamp.modified = ticks(info.ftLastWriteTime);
    stamp.changed = stamp.modified;
    stamp.exists = true;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    stamp.age = std::chrono::nanoseconds((ticks(now) - stamp.modified) * 100);
    return stamp;
}

Handle openFolder(const std::wstring& folder)
{
    return Handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// What changes when another file takes a file's place: its size and write time.
std::uint64_t versionOf(const WIN32_FIND_DATAW& entry)
{
    const std::uint64_t size = (std::uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    return static_cast<std::uint64_t>(ticks(entry.ftLastWriteTime)) * 0x9E3779B97F4A7C15ull ^ size;
}

// The open file's version: its identity, size, and write and change times.
std::optional<FileVersion> versionOfOpen(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    FileVersion version;
    version.device = info.dwVolumeSerialNumber;
    version.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    version.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    version.modified = ticks(info.ftLastWriteTime);
    FILE_BASIC_INFO basic;
    version.changed = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
                          ? basic.ChangeTime.QuadPart
                          : version.modified;
    return version;
}

} // namespace

std::optional<FileVersion> versionAt(const std::string& path) noexcept
{
    try {
        const Handle file(CreateFileW(widePath(path, path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file.valid() ? versionOfOpen(file.get()) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

FolderStamp stampOf(const NativeString& folder) noexcept
{
    const Handle dir = openFolder(folder);
    return dir.valid() ? stampOfOpen(dir.get()) : FolderStamp{};
}

std::optional<FolderContents> searchFolder(const Folder& folder, Visited& visited, bool withVersions)
{
    FolderContents contents;
    {
        const Handle dir = openFolder(folder.os);
        if (!dir.valid())
            return std::nullopt;
        contents.stamp = stampOfOpen(dir.get());
        // A zero index means the file system gives no identities.
        if (contents.stamp.exists && contents.stamp.identity.file != 0 &&
            !visited.insert(contents.stamp.identity).second)
            return std::nullopt;
    }

    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileExW((folder.os + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH));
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
            contents.subfolders.push_back({folder.rel + utf8 + separator, folder.os + L'\\' + name, folder.depth + 1});
        } else {
            contents.files.push_back(std::move(utf8));
            if (withVersions)
                contents.fileVersions.push_back(versionOf(entry));
        }
    } while (FindNextFileW(find.get(), &entry));
    return contents;
}

// The note file's bytes, as they are.
std::optional<std::string> readAllUpTo(const std::string& path, std::uint64_t largest, FileVersion* version)
{
    const std::wstring wide = widePath(path, path);
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        failWith(Error::Action::Open, path, GetLastError());
    if (version)
        *version = versionOfOpen(file.get()).value_or(FileVersion{});
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        failWith(Error::Action::Read, path, GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > largest)
        return std::nullopt;

    std::string raw(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == raw.size())
            raw.resize(raw.size() * 2);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(raw.size() - have, std::size_t(1) << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), raw.data() + have, chunk, &got, nullptr))
            failWith(Error::Action::Read, path, GetLastError());
        if (got == 0)
            break;
        have += got;
    }
    if (!file.close())
        failWith(Error::Action::Read, path, GetLastError());
    raw.resize(have);
    return raw;
}

void replaceFile(const std::string& path, std::span<const std::string_view> pieces)
{
    const std::wstring target = resolveLinks(widePath(path, path));
    const std::wstring folder = wideFolderPart(target);

    // Said here, as some file systems (Wine's host among them) answer "not found" instead.
    if (target.size() - folder.size() > kMaxNameUnits)
        failWith(Error::Action::Save, path, ERROR_FILENAME_EXCED_RANGE);

    TemporaryFile temporary(folder, target.substr(folder.size()), path);
    DWORD error = 0;
    for (std::string_view piece : pieces)
        if (!writeAll(temporary.handle(), piece.data(), piece.size(), error))
            failWith(Error::Action::Save, path, error);
    if (!FlushFileBuffers(temporary.handle()))
        failWith(Error::Action::Save, path, GetLastError());
    if (!renameOver(temporary.path(), target))
        failWith(Error::Action::Save, path, GetLastError());
    if ((error = temporary.close()) != 0)
        failWith(Error::Action::Save, path, error);
}

void renameWithoutReplacing(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING a file at `to` is never replaced.
    const std::wstring source = widePath(from, from);
    const std::wstring target = widePath(to, to);
    const auto move = [](const std::wstring& a, const std::wstring& b) {
        return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH) ? DWORD(0) : GetLastError();
    };
    DWORD error = 0;
    if (from != to && sameName(from, to)) {
        // Another spelling of the file's own name: not every file system
        // takes that as a rename, so the file goes through a name of its own.
        const std::size_t nameStart = target.find_last_of(L"\\/") + 1;
        const std::wstring between = target.substr(0, nameStart) +
                                     toPath(temporaryNameFor(std::wstring_view(target).substr(nameStart))).wstring();
        error = move(source, between);
        if (error == 0 && (error = move(between, target)) != 0)
            move(between, source);
    } else {
        error = move(source, target);
    }
    if (error != 0)
        failWith(Error::Action::Rename, error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? to : from, error);
}

void removeFile(const std::string& path)
{
    if (DeleteFileW(widePath(path, path).c_str()))
        return;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        failWith(Error::Action::Delete, path, error);
}

bool fileExists(const std::string& path) noexcept
{
    try {
        return GetFileAttributesW(toPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return false;
    }
}

} // namespace notestore::detail
