#include "benchlimits.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace limits {
namespace {

struct Dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

constexpr std::string_view kExtension = ".txt";

// Names (or, with `paths`, the paths with their extension) are `relative`
// followed by the file's name; `folders`, when given, receives each folder
// as it is reached.
template <bool paths>
void walk(int dirFd, std::string& relative, std::vector<std::string>& names, std::vector<char>& buffer,
          std::vector<std::string>* folders)
{
    if (folders)
        folders->emplace_back(relative, 0, relative.empty() ? 0 : relative.size() - 1);
    std::vector<std::string> subfolders;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dirFd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const Dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (entry->d_type == DT_DIR) {
                subfolders.emplace_back(name);
                continue;
            }
            std::string_view shown(name);
            if (!paths && shown.size() >= kExtension.size() &&
                shown.substr(shown.size() - kExtension.size()) == kExtension)
                shown.remove_suffix(kExtension.size());
            std::string& out = names.emplace_back();
            out.reserve(relative.size() + shown.size());
            out.append(relative).append(shown);
        }
    }
    for (const std::string& sub : subfolders) {
        const int fd = ::openat(dirFd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const std::size_t mark = relative.size();
        relative.append(sub).push_back('/');
        walk<paths>(fd, relative, names, buffer, folders);
        relative.resize(mark);
        ::close(fd);
    }
}

template <bool paths>
std::vector<std::string> walkFrom(const std::string& dataFolder, std::vector<std::string>* folders)
{
    std::vector<std::string> names;
    const int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    std::vector<char> buffer(1 << 16);
    std::string relative = paths ? dataFolder + "/" : std::string();
    walk<paths>(fd, relative, names, buffer, folders);
    ::close(fd);
    return names;
}

} // namespace

std::vector<std::string> walkNames(const std::string& dataFolder)
{
    return walkFrom<false>(dataFolder, nullptr);
}

std::vector<std::string> walkPaths(const std::string& dataFolder)
{
    return walkFrom<true>(dataFolder, nullptr);
}

std::vector<std::string> walkFolders(const std::string& dataFolder)
{
    std::vector<std::string> folders;
    walkFrom<true>(dataFolder, &folders);
    return folders;
}

bool FolderStamps::Stamp::operator==(const Stamp& other) const
{
    return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && statusChanged.tv_sec == other.statusChanged.tv_sec &&
           statusChanged.tv_nsec == other.statusChanged.tv_nsec;
}

FolderStamps::Stamp FolderStamps::now(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

FolderStamps::FolderStamps(std::vector<std::string> folders)
    : folders(std::move(folders))
{
    stamps.reserve(this->folders.size());
    for (const std::string& folder : this->folders)
        stamps.push_back(now(folder));
}

std::size_t FolderStamps::changed() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < folders.size(); ++i)
        count += !(now(folders[i]) == stamps[i]);
    return count;
}

namespace {

unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

void lowerAscii(char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(asciiLower(static_cast<unsigned char>(text[i])));
}

bool holds(std::string_view text, std::string_view word)
{
    return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

// Reads the whole file into `into` (its memory used again): open, fstat,
// read, close. False when it cannot be read.
bool readInto(const std::string& path, std::string& into)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    into.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < into.size()) {
        const ssize_t n = ::read(fd, into.data() + have, into.size() - have);
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    into.resize(have);
    return true;
}

} // namespace

std::vector<unsigned char> findInFiles(const std::vector<std::string>& paths, std::size_t nameStart,
                                       std::string_view word, unsigned threads)
{
    std::string lowered(word);
    lowerAscii(lowered.data(), lowered.size());
    std::vector<unsigned char> found(paths.size(), notFound);
    constexpr std::size_t run = 256; // neighbouring paths: files of one folder
    std::atomic<std::size_t> next{0};
    const auto search = [&] {
        std::string bytes, name;
        for (std::size_t first = next.fetch_add(run); first < paths.size(); first = next.fetch_add(run)) {
            const std::size_t last = std::min(paths.size(), first + run);
            for (std::size_t i = first; i < last; ++i) {
                const std::string& path = paths[i];
                name.assign(path, std::min(nameStart, path.size()));
                if (name.size() >= kExtension.size() &&
                    name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
                    name.resize(name.size() - kExtension.size());
                lowerAscii(name.data(), name.size());
                unsigned char where = holds(name, lowered) ? foundInName : notFound;
                if (readInto(path, bytes)) {
                    lowerAscii(bytes.data(), bytes.size());
                    if (holds(bytes, lowered))
                        where |= foundInText;
                }
                found[i] = where;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < std::max(threads, 1u); ++t)
        helpers.emplace_back(search);
    search();
    for (std::thread& helper : helpers)
        helper.join();
    return found;
}

std::string foldPlain(std::string_view utf8)
{
    // U+00C0 … U+00FF (UTF-8 C3 80 … C3 BF): the letter without its accent,
    // lower case; nullptr: the character lower-cased as it is.
    static const char* const latin1[64] = {
        "a",     "a", "a", "a", "a", "a", nullptr, "c",     "e",     "e", "e", "e", "i", "i", "i",     "i",
        nullptr, "n", "o", "o", "o", "o", "o",     nullptr, nullptr, "u", "u", "u", "u", "y", nullptr, nullptr,
        "a",     "a", "a", "a", "a", "a", nullptr, "c",     "e",     "e", "e", "e", "i", "i", "i",     "i",
        nullptr, "n", "o", "o", "o", "o", "o",     nullptr, nullptr, "u", "u", "u", "u", "y", nullptr, "y"};
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else if (c == 0xC3 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const auto second = static_cast<unsigned char>(utf8[i + 1]);
            if (const char* plain = latin1[second - 0x80]) {
                out.append(plain);
            } else {
                // Upper-case Æ, Ð, Ø, Þ (C3 86, 90, 98, 9E) are 0x20 below their lower case; ×, ß and the rest stay.
                const bool upper = second == 0x86 || second == 0x90 || second == 0x98 || second == 0x9E;
                out.push_back(static_cast<char>(c));
                out.push_back(static_cast<char>(upper ? second + 0x20 : second));
            }
            ++i;
        } else {
            out.push_back(static_cast<char>(asciiLower(c)));
        }
    }
    return out;
}

void ListFingerprint::add(std::string_view name)
{
    constexpr std::uint64_t prime = 1099511628211ull;
    for (const char c : name)
        hash_ = (hash_ ^ static_cast<unsigned char>(c)) * prime;
    hash_ = (hash_ ^ static_cast<unsigned char>('\n')) * prime;
    ++count_;
}

std::string readWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    struct stat st;
    ::fstat(fd, &st);
    std::string raw(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < raw.size()) {
        const ssize_t n = ::read(fd, raw.data() + have, raw.size() - have);
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    raw.resize(have);
    return raw;
}

std::string normaliseLines(std::string_view raw, std::string_view lineBreak)
{
    if (const void* sub = std::memchr(raw.data(), 26, raw.size()))
        raw = raw.substr(0, static_cast<std::size_t>(static_cast<const char*>(sub) - raw.data()));
    std::string out;
    out.reserve(raw.size() + raw.size() / 32 + lineBreak.size());
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (p != end) {
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        bool pairedWithLf = false;
        // Lone CRs inside [p, stop) end lines; a CR right before the LF pairs with it.
        while (const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)))) {
            out.append(p, cr).append(lineBreak);
            p = cr + 1;
            if (p == stop && lf) {
                pairedWithLf = true;
                break;
            }
        }
        if (pairedWithLf) {
            p = lf + 1;
            continue;
        }
        if (!lf && p == end)
            break;
        out.append(p, stop).append(lineBreak);
        p = lf ? lf + 1 : end;
    }
    return out;
}

std::string readLinesCrLf(const std::string& path)
{
    std::string raw = readWhole(path);
    const char* const end = raw.data() + raw.size();
    const auto next = [end](const char* from, char c) {
        return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
    };
    bool clean = !next(raw.data(), 26) && (raw.empty() || (raw.size() >= 2 && end[-2] == '\r' && end[-1] == '\n'));
    std::size_t crs = 0, lfs = 0;
    for (const char* p = next(raw.data(), '\r'); clean && p; p = next(p + 1, '\r'), ++crs)
        clean = p + 1 != end && p[1] == '\n';
    for (const char* p = next(raw.data(), '\n'); clean && p; p = next(p + 1, '\n'))
        ++lfs;
    if (clean && crs == lfs)
        return raw;
    return normaliseLines(raw, "\r\n");
}

std::string readLinesForEditor(const std::string& path)
{
    std::string text = readWhole(path);
    if (const void* sub = std::memchr(text.data(), 26, text.size()))
        text.resize(static_cast<std::size_t>(static_cast<const char*>(sub) - text.data()));
    char* write = text.data();
    const char* read = text.data();
    const char* const end = read + text.size();
    while (const auto* cr = static_cast<const char*>(std::memchr(read, '\r', static_cast<std::size_t>(end - read)))) {
        std::memmove(write, read, static_cast<std::size_t>(cr - read));
        write += cr - read;
        *write++ = '\n';
        read = (cr + 1 != end && cr[1] == '\n') ? cr + 2 : cr + 1;
    }
    std::memmove(write, read, static_cast<std::size_t>(end - read));
    write += end - read;
    text.resize(static_cast<std::size_t>(write - text.data()));
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    return text;
}

void durableWrite(const std::string& folder, const std::string& name, std::string_view text)
{
    const std::string temporary = folder + "/.limit.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + temporary);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("cannot write " + temporary);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw std::runtime_error("cannot flush " + temporary);
    if (::rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0)
        throw std::runtime_error("cannot rename " + temporary);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

unsigned readerThreads()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return static_cast<unsigned>(std::clamp(CPU_COUNT(&cores), 1, 8));
}

std::string_view displayNameInData(std::string_view path)
{
    constexpr std::string_view data = "data/", extension = ".txt";
    if (path.substr(0, data.size()) == data)
        path.remove_prefix(data.size());
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension)
        path.remove_suffix(extension.size());
    return path;
}

} // namespace limits
