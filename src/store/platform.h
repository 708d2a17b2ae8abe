// Inside the note store: what the shared part (notestore.cpp: names, titles,
// line rules, hashing, the walk's order) and the file-system part of one
// platform (platform_posix.cpp or platform_windows.cpp, chosen by the build)
// give each other. Not part of the store's interface; only the store includes it.
#pragma once

#include "store/notestore.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace notestore::detail {

#ifdef _WIN32
using NativeString = std::wstring; // what the wide file API takes
#else
using NativeString = std::string;
#endif

inline bool isSeparator(char c)
{
    return separators.find(c) != std::string_view::npos;
}

// How often a save tries again, 10 ms apart, while another save of the same
// note holds the temporary file.
inline constexpr int kTemporaryAttempts = 200;

// ------------------------------------------------- given by the shared part

// Paths are built from UTF-8 as char8_t text, so that on Windows the
// conversion to the wide form is UTF-8 and never the ANSI code page.
std::filesystem::path toPath(std::string_view utf8);

// Throws the store's Error: `action "path": systemText`.
[[noreturn]] void fail(Error::Reason reason, Error::Action action, const std::string& path, std::string systemText);

// The temporary file of the note whose file has this name (without folder):
// ".quillet-<16 hex digits>.tmp", the digits a hash of the name's code units.
std::string temporaryNameFor(std::string_view noteFileName);
std::string temporaryNameFor(std::wstring_view noteFileName);

// ----------------------------------------------- given by each platform part

// Whether two names (or parts of names) name the same file, as the file
// system compares them.
bool sameName(std::string_view a, std::string_view b);

// The platform's own refusals in a title or found path, on top of the shared ones.
bool isRefusedCharacter(char c);
bool isRefusedPart(std::string_view part, bool isLast);

// The longest file name, in bytes of UTF-8, that a new file in `folder`
// ("" for the working folder) may have.
std::size_t nameLimit(const std::string& folder);

// One folder of the walk.
struct Folder {
    std::string rel; // relative to the data folder, with trailing separator ("" for the data folder)
    NativeString os; // what is handed to the file system
    int depth = 0;
};

// What one folder holds, in enumeration order.
struct FolderContents {
    FolderStamp stamp; // taken before the entries were read
    std::vector<std::string> files; // UTF-8 names
    std::vector<std::uint64_t> fileVersions; // one per file, when asked for (FolderListing::versions)
    std::vector<Folder> subfolders;
};

// A folder's identity on its file system (device and inode, or volume serial
// and file index), so that no link can make the walk search it twice.
using FileIdentity = FolderIdentity;

using FileIdentityHash = FolderIdentityHash;

using Visited = std::unordered_set<FileIdentity, FileIdentityHash>;

// The data folder as the file system takes it, or nothing when its name
// cannot be given to the file system.
std::optional<NativeString> nativeFolder(const std::string& utf8Folder);

// Enumerates one folder, unless it cannot be opened or `visited` holds it
// already (no value then); a folder searched is added to `visited`. The
// files' versions only `withVersions`.
std::optional<FolderContents> searchFolder(const Folder& folder, Visited& visited, bool withVersions = false);

// The stamp of a folder, without reading its entries.
FolderStamp stampOf(const NativeString& folder) noexcept;

// A file's bytes, as they are; nothing when the file holds more than
// `largest` bytes (then it is not read). `version`, when given, receives the
// file's version as it was opened. Throws Error.
std::optional<std::string> readAllUpTo(const std::string& path, std::uint64_t largest, FileVersion* version = nullptr);

// The version of the file at `path` (links followed); nothing when it is no
// regular file or cannot be looked at.
std::optional<FileVersion> versionAt(const std::string& path) noexcept;

// A file's bytes, as they are. Throws Error.
inline std::string readAll(const std::string& path)
{
    return *readAllUpTo(path, UINT64_MAX);
}

// Replaces the file at `path` with `pieces`, one after the other, through a
// temporary file that is flushed and renamed over it. Throws Error.
void replaceFile(const std::string& path, std::span<const std::string_view> pieces);

// Gives the file at `from` the name `to` (in the same file system), durably.
// Never replaces a file at `to`, also not one that appears meanwhile: throws
// Error with Reason::AlreadyExists then; `to` naming the file at `from`
// itself (a change of case where case is ignored) is no such file. Other
// failures throw Error too.
void renameWithoutReplacing(const std::string& from, const std::string& to);

// Deletes the file at `path`; throws Error unless it is deleted or was gone already.
void removeFile(const std::string& path);

// Whether anything (a dangling link too) has this path.
bool fileExists(const std::string& path) noexcept;

} // namespace notestore::detail
