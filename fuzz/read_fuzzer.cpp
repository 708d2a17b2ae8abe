// notestore::read on arbitrary file contents, compared with a reference of
// the line rules written the plain way: a line ends at CR LF, a lone LF or a
// lone CR; reading stops at the first byte 26; every line is followed by
// CR LF; an empty file gives an empty text. Reading the result once more
// changes nothing. Read by found path, the bytes from the first byte 26 on are
// the tail, and saving text and tail keeps that tail byte for byte.
#include "sandbox.h"
#include "store/notestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string referenceLines(const std::string& bytes)
{
    std::string out, line;
    bool open = false; // a line has started and not yet ended
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == 26)
            break;
        if (c == '\r' || c == '\n') {
            out += line + "\r\n";
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        out += line + "\r\n";
    return out;
}

void store(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0) {
        std::perror("writing the note");
        std::abort();
    }
}

std::string load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "read: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string prefix = [] {
        const auto folder = fuzzsupport::sandbox() / "data";
        std::filesystem::create_directory(folder);
        return folder.string() + "/";
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    store(prefix + "notitie.txt", bytes);
    const std::string text = notestore::read(prefix, "notitie");
    check(text == referenceLines(bytes), "differs from the reference line rules");

    const notestore::NoteContent note = notestore::read(prefix, notestore::FoundPath(prefix + "notitie.txt"));
    check(note.text == text, "readFound's text differs from read's");
    const std::size_t sub = bytes.find('\x1a');
    check(note.tail == (sub == std::string::npos ? std::string() : bytes.substr(sub)),
          "the tail is not the bytes from the first byte 26");
    notestore::write(prefix, notestore::FoundPath(prefix + "notitie.txt"), note.text, note.tail);
    // A read text ends with CR LF unless it is empty; the save adds one then.
    const std::string saved = note.text + (note.text.empty() ? "\r\n" : "") + note.tail;
    check(load(prefix + "notitie.txt") == saved, "a save of text and tail wrote other bytes");

    store(prefix + "notitie.txt", text);
    check(notestore::read(prefix, "notitie") == text, "reading a read text again changed it");
    return 0;
}
