// The note store, the part every platform shares: titles and their checks,
// display names, the line rules, the fingerprint of a note's bytes, the names
// of temporary files and the order of the walk. See notestore.h for what each
// operation promises. The file system itself is reached through
// notestore_platform.h, implemented once for POSIX (notestore_posix.cpp) and
// once for Windows (notestore_windows.cpp); the build picks one.
//
// Choices made here:
// - The walk of the data folder is our own: per folder, the files in the order
//   the file system enumerates them, then the subfolders depth first, driven by
//   an explicit stack so that depth never costs native stack. Every folder is
//   searched at most once, recognised by its file identity, so no link can
//   make the walk loop; as a last guard, the walk stops descending below
//   kMaxDepth levels.
// - The empty title is accepted: it names the file ".txt" in the data folder,
//   which the list shows with the empty display name, so it stays reachable.
// - On every platform a title is refused when any of its parts between '/' or
//   '\' is "..". On POSIX a backslash is an ordinary character in a name, but
//   refusing "..\x" there too keeps a title's meaning the same on every system
//   that may share the data folder.
#include "notestore.h"
#include "notestore_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace notestore {

namespace detail {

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

namespace {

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

template <typename Char>
std::string temporaryNameOf(std::basic_string_view<Char> noteFileName)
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

// Deeper than any real note folder; only a loop the identity check cannot see
// (a file system without file identities) could get here.
constexpr int kMaxDepth = 64;

constexpr char kSubstitute = 26; // Ctrl-Z: reading stops here
constexpr std::string_view kExtension = ".txt";
constexpr std::string_view kLineBreak = "\r\n";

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
    return std::string("data") + kSeparator;
}

std::vector<std::string> list(const std::string& prefix, std::vector<std::string>* folders)
{
    std::vector<std::string> found;
    std::string base = prefix;
    if (!base.empty() && !isSeparator(base.back()))
        base += kSeparator;

    std::optional<NativeString> root = nativeFolder(folderOfPrefix(prefix));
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
            found.push_back(base + folder.rel + name);
        if (folders)
            folders->push_back(folder.rel.empty() ? folderOfPrefix(prefix) : base + folder.rel.substr(0, folder.rel.size() - 1));
        if (folder.depth >= kMaxDepth)
            continue;
        // Pushed in reverse so that the first subfolder is searched next.
        for (auto it = contents->subfolders.rbegin(); it != contents->subfolders.rend(); ++it)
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
    if (std::any_of(title.begin(), title.end(), isRefusedCharacter))
        return false;
    // A leading separator is the root (of the drive, or a UNC name on Windows,
    // where a drive letter needs ':', a refused character).
    if (!title.empty() && isSeparator(title[0]))
        return false;
    std::string_view rest = title;
    for (;;) {
        const std::size_t end = rest.find_first_of("/\\");
        const std::string_view part = rest.substr(0, end);
        if (part == ".." || isRefusedPart(part, end == std::string_view::npos))
            return false;
        if (end == std::string_view::npos)
            return true;
        rest.remove_prefix(end + 1);
    }
}

std::string read(const std::string& prefix, const std::string& title, FileState* state)
{
    const std::string path = acceptedNotePath(prefix, title);
    std::string raw = readAll(path);
    if (state)
        *state = stateOf(raw);
    return normaliseLines(std::move(raw));
}

FileState write(const std::string& prefix, const std::string& title, const std::string& text)
{
    createDataFolder(prefix);
    const std::string path = acceptedNotePath(prefix, title);
    const std::string_view pieces[] = {text, endsWithLineBreak(text) ? std::string_view() : kLineBreak};
    replaceFile(path, pieces);
    return stateOf(pieces);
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
