// The note store, the part every platform shares: titles, found paths and
// their checks, display names, the line rules, the fingerprint of a note's
// bytes, the names of temporary files (ours, and the sync engines' that the
// list leaves out), the order of the walk and the Error type. See notestore.h
// for what each operation promises. The file system itself is reached through
// notestore_platform.h, implemented once for POSIX (notestore_posix.cpp) and
// once for Windows (notestore_windows.cpp); the build picks one.
//
// Choices made here:
// - The walk of the data folder is our own: per folder, the files in the order
//   the file system enumerates them, then the subfolders depth first, driven by
//   an explicit stack so that depth never costs native stack. Every folder is
//   searched at most once, recognised by its file identity, so no link can
//   make the walk loop or list a folder twice; as a last guard, the walk stops
//   descending below deepestFolderLevel levels.
// - Title-based and found-path operations share one implementation each
//   (read, save, delete, compare); they differ only in how the path is formed
//   and checked.
// - The empty title is accepted: it names the file ".txt" in the data folder,
//   which the list shows with the empty display name, so it stays reachable.
// - On every platform a title is refused when any of its parts between '/' or
//   '\' is "..". On POSIX a backslash is an ordinary character in a name, but
//   refusing "..\x" there too keeps a title's meaning the same on every system
//   that may share the data folder. Control characters are refused in titles
//   for the same reason (and because a title with a line break cannot be shown
//   or typed back); a found path may hold any byte the file system allows.
// - fitTitle counts a name in bytes of UTF-8 on every platform: a name that
//   fits in 255 bytes fits Windows' 255 UTF-16 units as well, and also every
//   Linux peer of a synced folder (and Wine's host file system).
#include "store/notestore.h"
#include "store/fnv1a.h"
#include "store/platform.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace notestore {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// A path as the user would read it: valid UTF-8, each byte that is not UTF-8
// shown as U+FFFD, a NUL as \0.
std::string readableText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\0') {
            text.append("\\0");
            ++i;
        } else if (const std::size_t length = utf8::decode(bytes, i).length) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text.append(kReplacementCharacter);
            ++i;
        }
    }
    return text;
}

// what(): `action "path": systemText`, the path as the bytes it is but for a
// NUL, shown as \0 (what() would end there).
std::string errorMessage(std::string_view action, std::string_view path, std::string_view systemText)
{
    std::string message;
    message.reserve(action.size() + path.size() + systemText.size() + 6);
    message.append(action).append(" \"");
    for (char c : path) {
        if (c == '\0')
            message.append("\\0");
        else
            message.push_back(c);
    }
    message.append("\": ").append(systemText);
    return message;
}

std::string_view actionText(Error::Action action)
{
    switch (action) {
    case Error::Action::Open: return "Cannot open";
    case Error::Action::Read: return "Cannot read";
    case Error::Action::Save: return "Cannot save";
    case Error::Action::Delete: return "Cannot delete";
    case Error::Action::Rename: return "Cannot rename";
    case Error::Action::UseName: return "Cannot use note name";
    case Error::Action::Other: break;
    }
    return "Cannot use";
}

} // namespace

struct Error::Details {
    Reason reason;
    Action action;
    std::string path;
    std::string systemText;
};

Error::Error(const std::string& message)
    : std::runtime_error(message)
    , details_(std::make_shared<const Details>(Details{Reason::Other, Action::Other, {}, message}))
{
}

Error::Error(Reason reason, Action action, const std::string& path, std::string systemText)
    : std::runtime_error(errorMessage(actionText(action), path, systemText))
    , details_(std::make_shared<const Details>(Details{reason, action, readableText(path), std::move(systemText)}))
{
}

Error::Reason Error::reason() const noexcept
{
    return details_->reason;
}

Error::Action Error::action() const noexcept
{
    return details_->action;
}

const std::string& Error::path() const noexcept
{
    return details_->path;
}

const std::string& Error::systemText() const noexcept
{
    return details_->systemText;
}

namespace detail {

fs::path toPath(std::string_view utf8)
{
    std::u8string text(utf8.size(), u8'\0');
    if (!utf8.empty())
        std::memcpy(text.data(), utf8.data(), utf8.size());
    return fs::path(text);
}

[[noreturn]] void fail(Error::Reason reason, Error::Action action, const std::string& path, std::string systemText)
{
    throw Error(reason, action, path, std::move(systemText));
}

namespace {

// The store's own temporary files: ".quillet-" + 16 lowercase hex digits + ".tmp".
constexpr std::string_view kTemporaryStart = ".quillet-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

// Temporary files of other programs that write into the data folder: a file
// on its way, renamed to its real name once complete. Each is a name's start
// and end; the list leaves them out, as it does the store's own.
struct NamePattern {
    std::string_view start;
    std::string_view end;
};
constexpr NamePattern kForeignTemporaryNames[] = {
    // Syncthing ("Understanding Synchronization", section "Temporary Files",
    // in its documentation): ".syncthing.<name>.tmp", on Windows
    // "~syncthing~<name>.tmp", <name> being the file's name or a hash of it.
    {".syncthing.", ".tmp"},
    {"~syncthing~", ".tmp"},
};

bool matches(std::string_view name, const NamePattern& pattern)
{
    return name.size() >= pattern.start.size() + pattern.end.size() && name.starts_with(pattern.start) &&
           name.ends_with(pattern.end);
}

bool isOwnTemporaryName(std::string_view name)
{
    if (name.size() != kTemporaryStart.size() + kTemporaryDigits + kTemporaryEnd.size() ||
        !matches(name, {kTemporaryStart, kTemporaryEnd}))
        return false;
    const std::string_view digits = name.substr(kTemporaryStart.size(), kTemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// FNV-1a over the code units of a file name. Each unit is widened as its
// type widens (a char with its sign): the names stay those that earlier
// versions gave, so a save takes over a temporary file that one left.
template <typename Char> std::uint64_t nameHash(std::basic_string_view<Char> name)
{
    Fnv1a hash;
    for (const Char c : name)
        hash.add(static_cast<std::uint64_t>(c));
    return hash.value();
}

template <typename Char> std::string temporaryNameOf(std::basic_string_view<Char> noteFileName)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::uint64_t value = nameHash(noteFileName);
    std::string name(kTemporaryStart);
    for (std::size_t i = 0; i < kTemporaryDigits; ++i) {
        name.push_back(digits[value & 0xF]);
        value >>= 4;
    }
    name.append(kTemporaryEnd);
    return name;
}

} // namespace

std::string temporaryNameFor(std::string_view noteFileName)
{
    return temporaryNameOf(noteFileName);
}

std::string temporaryNameFor(std::wstring_view noteFileName)
{
    return temporaryNameOf(noteFileName);
}

} // namespace detail

using namespace detail;

namespace {

constexpr char kSubstitute = 26; // Ctrl-Z: the text ends here
constexpr std::string_view kExtension = ".txt";
constexpr std::string_view kLineBreak = "\r\n";

bool isHiddenName(std::string_view name)
{
    return isOwnTemporaryName(name) ||
           std::any_of(std::begin(kForeignTemporaryNames), std::end(kForeignTemporaryNames),
                       [name](const NamePattern& pattern) { return matches(name, pattern); });
}

// The prefix as found paths start: with its trailing separator.
std::string withSeparator(const std::string& prefix)
{
    return (prefix.empty() || isSeparator(prefix.back())) ? prefix : prefix + separator;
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

// Where the last part of a path starts (after its last separator).
std::size_t lastPartStart(std::string_view path)
{
    std::size_t i = path.size();
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    return i;
}

bool hasControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8 (0xC2 is never a continuation byte).
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

// Whether a relative path stays inside the folder it is relative to and names
// nothing the platform refuses: no NUL, no root, no ".." part.
bool staysInside(std::string_view relative)
{
    if (relative.find('\0') != std::string_view::npos)
        return false;
    if (std::any_of(relative.begin(), relative.end(), isRefusedCharacter))
        return false;
    // A leading separator is the root (of the drive, or a UNC name on Windows,
    // where a drive letter needs ':', a refused character).
    if (!relative.empty() && isSeparator(relative[0]))
        return false;
    for (;;) {
        const std::size_t end = relative.find_first_of("/\\");
        const std::string_view part = relative.substr(0, end);
        if (part == ".." || isRefusedPart(part, end == std::string_view::npos))
            return false;
        if (end == std::string_view::npos)
            return true;
        relative.remove_prefix(end + 1);
    }
}

bool liesInside(const std::string& prefix, const std::string& foundPath)
{
    const std::string base = withSeparator(prefix);
    if (foundPath.size() <= base.size() || !sameName(std::string_view(foundPath).substr(0, base.size()), base))
        return false;
    const std::string_view relative = std::string_view(foundPath).substr(base.size());
    return !isSeparator(relative.back()) && staysInside(relative);
}

std::string notePath(const std::string& prefix, const std::string& title)
{
    std::string path;
    path.reserve(prefix.size() + title.size() + kExtension.size());
    path.append(prefix).append(title).append(kExtension);
    return path;
}

// The note file path of a title, or the ordinary error when the title is refused.
std::string acceptedNotePath(const std::string& prefix, const std::string& title)
{
    std::string path = notePath(prefix, title);
    if (!isAcceptableTitle(title))
        fail(Error::Reason::RefusedName, Error::Action::UseName, path,
             "the title leaves the data folder or names something that is not a file");
    return path;
}

const std::string& acceptedFoundPath(const std::string& prefix, const std::string& foundPath)
{
    if (!liesInside(prefix, foundPath))
        fail(Error::Reason::RefusedName, Error::Action::UseName, foundPath,
             "the path does not name a file inside the data folder");
    return foundPath;
}

// One line per line break kind: CR LF, lone LF and lone CR all end a line;
// every line gets CR LF. A note saved by this program is already in that
// form, and is then given back as read, without a second copy.
std::string normaliseLines(std::string raw)
{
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

bool endsWithLineBreak(std::string_view text)
{
    return !text.empty() && (text.back() == '\r' || text.back() == '\n');
}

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

FileState stateOf(std::span<const std::string_view> pieces)
{
    ContentHash hash;
    std::uint64_t size = 0;
    for (std::string_view piece : pieces) {
        hash.add(piece);
        size += piece.size();
    }
    return FileState{true, size, hash.finish()};
}

FileState stateOf(std::string_view bytes)
{
    return stateOf(std::span<const std::string_view>(&bytes, 1));
}

// A file's text (up to its first byte 26), what follows, and its state.
NoteContent noteFrom(std::string raw)
{
    NoteContent note;
    note.state = stateOf(raw);
    if (const std::size_t sub = raw.find(kSubstitute); sub != std::string::npos) {
        note.tail = raw.substr(sub);
        raw.resize(sub);
    }
    note.text = normaliseLines(std::move(raw));
    return note;
}

NoteContent readNote(const std::string& path)
{
    return noteFrom(readAll(path));
}

// The text, one CR LF unless it ends with a line break, and the tail.
FileState saveNote(const std::string& path, std::string_view text, std::string_view tail)
{
    const std::string_view pieces[] = {text, endsWithLineBreak(text) ? std::string_view() : kLineBreak, tail};
    replaceFile(path, pieces);
    return stateOf(pieces);
}

// One open and one read: a file larger than the one known is not read.
bool unchangedAt(const std::string& path, const FileState& known)
{
    std::optional<std::string> bytes;
    try {
        bytes = readAllUpTo(path, known.exists ? known.size : 0);
    } catch (const Error&) {
        // Nothing readable under the name: unchanged only when nothing was
        // there before either (a folder or a dangling link is something).
        return !known.exists && !fileExists(path);
    }
    return bytes && stateOf(*bytes) == known;
}

// The longest start of `text` that is at most `limit` bytes and does not end
// inside a UTF-8 sequence (a byte that is no UTF-8 counts on its own).
std::string_view utf8Start(std::string_view text, std::size_t limit)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + std::max<std::size_t>(utf8::decode(text, end).length, 1);
        if (next > limit)
            break;
        end = next;
    }
    return text.substr(0, end);
}

// What a renamed file keeps of its name: ".txt" for a note whose file ends
// with it (its display name leaves it out), otherwise the file's own
// extension unless the new title ends with it already.
std::string keptExtension(const std::string& prefix, const std::string& foundPath, const std::string& title)
{
    if (displayName(foundPath, prefix).size() + kExtension.size() == foundPath.size() - prefix.size())
        return std::string(kExtension);
    const std::string_view name = std::string_view(foundPath).substr(lastPartStart(foundPath));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const std::string_view extension = name.substr(dot);
    const bool titleHasIt = title.size() > extension.size() &&
                            sameName(std::string_view(title).substr(title.size() - extension.size()), extension);
    return titleHasIt ? std::string() : std::string(extension);
}

// Makes the folders on the way to `path` that are missing, below the data folder.
void createFoldersFor(const std::string& prefix, const std::string& path)
{
    const std::string folder = path.substr(0, lastPartStart(path));
    if (folder.size() <= withSeparator(prefix).size())
        return;
    std::error_code error;
    fs::create_directories(toPath(folder), error);
    if (error)
        fail(error == std::errc::not_a_directory || error == std::errc::file_exists ? Error::Reason::AlreadyExists
                                                                                    : Error::Reason::Other,
             Error::Action::Rename, folder, error.message());
}

void createDataFolder(const std::string& prefix) noexcept
{
    try {
        std::error_code ignored;
        fs::create_directory(toPath(folderOfPrefix(prefix)), ignored);
    } catch (...) {
    }
}

} // namespace

void makeDataFolder(const std::string& prefix)
{
    createDataFolder(prefix);
    const std::string folder = folderOfPrefix(prefix);
    std::error_code error;
    if (!fs::is_directory(toPath(folder), error))
        fail(error ? Error::Reason::Other : Error::Reason::AlreadyExists, Error::Action::Save, folder,
             error ? error.message() : "another file has the data folder's name");
}

std::string dataPrefix()
{
    return std::string("data") + separator;
}

namespace {

// The folder `relative` ("" or "a/b/") of the data folder, as the file system takes it.
std::optional<NativeString> nativeFolderOf(const std::string& prefix, const std::string& relative)
{
    std::string folder = folderOfPrefix(prefix);
    if (!relative.empty())
        folder.append(1, separator).append(relative, 0, relative.size() - 1);
    return nativeFolder(folder);
}

} // namespace

std::vector<std::string> list(const std::string& prefix, std::vector<std::string>* folders)
{
    std::vector<std::string> found;
    const std::string base = withSeparator(prefix);

    std::optional<NativeString> root = nativeFolderOf(prefix, "");
    if (!root)
        return found;

    Visited visited;
    std::vector<Folder> pending{Folder{"", std::move(*root), 0}};
    while (!pending.empty()) {
        Folder folder = std::move(pending.back());
        pending.pop_back();
        std::optional<FolderContents> contents = searchFolder(folder, visited);
        if (!contents)
            continue;
        for (const std::string& name : contents->files)
            if (!isHiddenName(name))
                found.push_back(base + folder.rel + name);
        if (folders)
            folders->push_back(folder.rel.empty() ? folderOfPrefix(prefix)
                                                  : base + folder.rel.substr(0, folder.rel.size() - 1));
        if (folder.depth >= deepestFolderLevel)
            continue;
        // Pushed in reverse so that the first subfolder is searched next.
        for (auto it = contents->subfolders.rbegin(); it != contents->subfolders.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return found;
}

std::optional<FolderListing> listFolder(const std::string& prefix, const std::string& relative)
{
    std::optional<NativeString> folder = nativeFolderOf(prefix, relative);
    if (!folder)
        return std::nullopt;
    Visited unvisited; // one folder: no other search to compare with
    std::optional<FolderContents> contents = searchFolder(Folder{relative, std::move(*folder), 0}, unvisited, true);
    if (!contents)
        return std::nullopt;
    FolderListing listing;
    listing.stamp = contents->stamp;
    listing.files = std::move(contents->files);
    listing.versions = std::move(contents->fileVersions);
    // The temporaries left out, in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        if (isHiddenName(listing.files[i]))
            continue;
        if (kept != i) {
            listing.files[kept] = std::move(listing.files[i]);
            listing.versions[kept] = listing.versions[i];
        }
        ++kept;
    }
    listing.files.resize(kept);
    listing.versions.resize(kept);
    listing.subfolders.reserve(contents->subfolders.size());
    for (const Folder& subfolder : contents->subfolders) // rel is relative + name + separator
        listing.subfolders.push_back(subfolder.rel.substr(relative.size(), subfolder.rel.size() - relative.size() - 1));
    return listing;
}

FolderStamp folderStamp(const std::string& prefix, const std::string& relative) noexcept
{
    try {
        const std::optional<NativeString> folder = nativeFolderOf(prefix, relative);
        return folder ? stampOf(*folder) : FolderStamp{};
    } catch (...) {
        return {};
    }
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
    return !hasControlCharacter(title) && staysInside(title);
}

std::string fitTitle(const std::string& prefix, const std::string& title, std::string_view suffix)
{
    const std::size_t nameStart = lastPartStart(title);
    const std::size_t fixed = suffix.size() + kExtension.size();
    const std::size_t limit = nameLimit(prefix + title.substr(0, nameStart));
    const std::string_view name =
        utf8Start(std::string_view(title).substr(nameStart), limit > fixed ? limit - fixed : 0);
    std::string fitted = title.substr(0, nameStart);
    fitted.append(name).append(suffix);
    return fitted;
}

std::string read(const std::string& prefix, const std::string& title, FileState* state)
{
    NoteContent note = readNote(acceptedNotePath(prefix, title));
    if (state)
        *state = note.state;
    return std::move(note.text);
}

FileState write(const std::string& prefix, const std::string& title, const std::string& text)
{
    createDataFolder(prefix);
    return saveNote(acceptedNotePath(prefix, title), text, {});
}

void remove(const std::string& prefix, const std::string& title) noexcept
{
    try {
        if (isAcceptableTitle(title))
            removeFile(notePath(prefix, title));
    } catch (...) {
    }
}

bool exists(const std::string& prefix, const std::string& title) noexcept
{
    try {
        return isAcceptableTitle(title) && fileExists(notePath(prefix, title));
    } catch (...) {
        return false;
    }
}

bool unchangedSince(const std::string& prefix, const std::string& title, const FileState& known) noexcept
{
    try {
        return isAcceptableTitle(title) ? unchangedAt(notePath(prefix, title), known) : !known.exists;
    } catch (...) {
        return false;
    }
}

NoteContent read(const std::string& prefix, const FoundPath& file)
{
    FileVersion version;
    NoteContent note = noteFrom(*readAllUpTo(acceptedFoundPath(prefix, file.path), UINT64_MAX, &version));
    note.version = version;
    return note;
}

std::optional<NoteContent> readUpTo(const std::string& prefix, const FoundPath& file, std::uint64_t largest)
{
    FileVersion version;
    std::optional<std::string> raw = readAllUpTo(acceptedFoundPath(prefix, file.path), largest, &version);
    if (!raw)
        return std::nullopt;
    NoteContent note = noteFrom(std::move(*raw));
    note.version = version;
    return note;
}

FileState write(const std::string& prefix, const FoundPath& file, const std::string& text, std::string_view tail)
{
    return saveNote(acceptedFoundPath(prefix, file.path), text, tail);
}

bool unchangedSince(const std::string& prefix, const FoundPath& file, const FileState& known) noexcept
{
    try {
        return liesInside(prefix, file.path) && unchangedAt(file.path, known);
    } catch (...) {
        return false;
    }
}

bool exists(const std::string& prefix, const FoundPath& file) noexcept
{
    try {
        return liesInside(prefix, file.path) && fileExists(file.path);
    } catch (...) {
        return false;
    }
}

std::optional<FileVersion> version(const std::string& prefix, const FoundPath& file) noexcept
{
    try {
        return liesInside(prefix, file.path) ? versionAt(file.path) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::uint64_t> size(const std::string& prefix, const FoundPath& file) noexcept
{
    try {
        if (!liesInside(prefix, file.path))
            return std::nullopt;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(toPath(file.path), error);
        if (error)
            return std::nullopt;
        return size;
    } catch (...) {
        return std::nullopt;
    }
}

FoundPath rename(const std::string& prefix, const FoundPath& file, const std::string& title)
{
    const std::string& from = acceptedFoundPath(prefix, file.path);
    if (!isAcceptableTitle(title))
        fail(Error::Reason::RefusedName, Error::Action::UseName, prefix + title,
             "the title leaves the data folder or names something that is not a file");
    FoundPath renamed(prefix + title + keptExtension(prefix, from, title));
    if (renamed.path == from)
        return renamed;
    createFoldersFor(prefix, renamed.path);
    renameWithoutReplacing(from, renamed.path);
    return renamed;
}

void remove(const std::string& prefix, const FoundPath& file)
{
    removeFile(acceptedFoundPath(prefix, file.path));
}

void replaceFileDurably(const std::string& path, std::string_view bytes)
{
    const std::string_view pieces[] = {bytes};
    replaceFile(path, pieces);
}

} // namespace notestore
