#include "benchdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace benchdata {
namespace {

struct Root {
    std::string path;
    bool owned = false;

    Root()
    {
        if (const char* given = std::getenv("QUILLET_BENCH_DATA"); given && *given) {
            path = given;
            fs::create_directories(path);
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "quillet-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
        owned = true;
    }
    ~Root()
    {
        if (owned) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
};

Root& theRoot()
{
    static Root r;
    return r;
}

bool ready(const std::string& folder)
{
    return fs::exists(folder + "/.ready");
}
void markReady(const std::string& folder)
{
    writeWhole(folder + "/.ready", "");
}

const char* const kWords[] = {"boodschappen", "vergadering", "ideeën", "recept", "verjaardag",
                              "werk",         "vakantie",    "boeken", "tuin",   "financiën"};

// About 100 bytes: a title-like first line and a short body, CR LF lines.
std::string smallNote(std::size_t i)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "Notitie %zu over %s\r\nNiet vergeten: bellen, mailen en de lijst bijwerken.\r\nKlaar.\r\n", i,
                  kWords[i % 10]);
    return text;
}

std::string noteName(std::size_t i)
{
    char name[96];
    std::snprintf(name, sizeof name, "Notitie %06zu %s.txt", i, kWords[(i * 7) % 10]);
    return name;
}

} // namespace

void writeWhole(const std::string& path, const std::string& bytes, bool inPlace)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (inPlace ? 0 : O_CREAT), 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

const std::string& root()
{
    return theRoot().path;
}

std::string tree(std::size_t notes)
{
    const std::string folder = root() + "/tree-" + std::to_string(notes);
    if (ready(folder))
        return folder;
    const std::string data = folder + "/data";
    fs::remove_all(folder);
    fs::create_directories(data);

    // 50 subfolders: 40 directly in data/, 10 inside the first ten of those.
    std::vector<std::string> subfolders;
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Map %02d", i + 1);
        subfolders.push_back(data + "/" + name);
    }
    for (int i = 0; i < 10; ++i)
        subfolders.push_back(subfolders[static_cast<std::size_t>(i)] + "/Archief");
    for (const std::string& sub : subfolders)
        fs::create_directories(sub);

    const std::size_t inTop = notes - notes / 10;
    for (std::size_t i = 0; i < notes; ++i) {
        const std::string& where = i < inTop ? data : subfolders[(i - inTop) % subfolders.size()];
        writeWhole(where + "/" + noteName(i), smallNote(i));
    }
    markReady(folder);
    return folder;
}

std::string bigNoteTitle(std::size_t mebibytes)
{
    return "Groot " + std::to_string(mebibytes) + " MB";
}

std::string bigNoteText(std::size_t mebibytes)
{
    const std::size_t size = mebibytes << 20;
    // 80 characters per line; every fourth line holds an 'ë' (two bytes).
    const std::string plain = "Dit is een regel van een lange notitie, precies tachtig tekens lang, met tekst..\r\n";
    const std::string accent = "Een regel met een trema: ideeën voor later, en nog wat woorden om te vullen.....\r\n";
    std::string text;
    text.reserve(size + 128);
    for (std::size_t line = 0; text.size() < size; ++line)
        text += (line % 4 == 3) ? accent : plain;
    return text;
}

std::string bigNotes(std::size_t mebibytes)
{
    const std::string folder = root() + "/big-" + std::to_string(mebibytes);
    if (ready(folder))
        return folder;
    fs::remove_all(folder);
    fs::create_directories(folder + "/data");
    writeWhole(folder + "/data/" + bigNoteTitle(mebibytes) + ".txt", bigNoteText(mebibytes));
    markReady(folder);
    return folder;
}

std::string scratch(const std::string& name)
{
    const std::string folder = root() + "/scratch-" + name;
    fs::create_directories(folder + "/data");
    return folder;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

} // namespace benchdata
