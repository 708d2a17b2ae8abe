#include "benchlimits.h"

#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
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

void walk(int dirFd, std::string& relative, std::vector<std::string>& names, std::vector<char>& buffer)
{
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
            if (shown.size() >= kExtension.size() && shown.substr(shown.size() - kExtension.size()) == kExtension)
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
        walk(fd, relative, names, buffer);
        relative.resize(mark);
        ::close(fd);
    }
}

} // namespace

std::vector<std::string> walkNames(const std::string& dataFolder)
{
    std::vector<std::string> names;
    const int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    std::vector<char> buffer(1 << 16);
    std::string relative;
    walk(fd, relative, names, buffer);
    ::close(fd);
    return names;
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

} // namespace limits
