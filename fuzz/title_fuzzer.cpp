// notestore::isAcceptableTitle on arbitrary titles, compared both ways with
// the title rule as the program states it (below, written on its own from
// the rule's words, not from the store's code): a title the rule accepts must
// be accepted and one it refuses must be refused. For a sample of the
// accepted titles the note is really saved in a scratch folder, and nothing
// may appear anywhere but inside its data folder.
#include "store/notestore.h"
#include "sandbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The title (at most its first 200 bytes) with every byte outside printable
// ASCII and every backslash written as \xNN, for the report.
std::string shown(std::string_view title)
{
    std::string out;
    for (std::size_t i = 0; i < title.size() && i < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return title.size() > 200 ? out + "..." : out;
}

[[noreturn]] void fail(const char* what, const std::string& title)
{
    std::fprintf(stderr, "isAcceptableTitle: %s: \"%s\" (%zu bytes)\n", what, shown(title).c_str(), title.size());
    std::abort();
}

// --- The rule ---------------------------------------------------------------
// A title is acceptable on POSIX systems, where the fuzz targets run, when all
// of these hold (Windows refuses more on top: windowstitle_fuzzer.cpp):
//  1. It holds no control character: no byte 0 to 31 (NUL, tab and the line
//     breaks among them), no DEL (127), and none of U+0080 to U+009F, which
//     UTF-8 writes as the byte C2 followed by a byte 80 to 9F.
//  2. It does not start at the root: its first character is not '/'.
//  3. None of its parts is "..": a part is what lies between the start, the
//     end and any '/' or '\' (the parts Windows sees, on every system alike).
// Everything else is a title here: empty, dots, spaces, '\', ':', "con".

bool holdsControlCharacter(std::string_view title)
{
    for (std::size_t i = 0; i < title.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(title[i]);
        if (byte <= 31 || byte == 127)
            return true;
        if (byte == 0xC2 && i + 1 < title.size()) {
            const unsigned char next = static_cast<unsigned char>(title[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

std::vector<std::string> partsOf(std::string_view title)
{
    std::vector<std::string> parts(1);
    for (char c : title) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Why the rule refuses the title, or nullptr when it accepts it.
const char* refusalByTheRule(std::string_view title)
{
    if (holdsControlCharacter(title))
        return "a control character";
    if (!title.empty() && title.front() == '/')
        return "it starts at the root";
    for (const std::string& part : partsOf(title))
        if (part == "..")
            return "a \"..\" part";
    return nullptr;
}

// --- Saving -----------------------------------------------------------------

// One in 16 titles, chosen by the title itself so that a run can be repeated.
bool sampled(const std::string& title)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : title)
        hash = (hash ^ c) * 16777619u;
    return hash % 16 == 0;
}

// Saves the note and checks that everything in the scratch folder is the
// working folder, its data folder or something inside the data folder.
void saveInSandbox(const std::string& title)
{
    static const fs::path work = fuzzsupport::sandbox() / "work";
    static const fs::path data = work / "data";
    static const std::string prefix = data.string() + "/";
    fs::create_directories(work);
    try {
        notestore::write(prefix, title, "inhoud");
    } catch (const notestore::Error&) {
        // Refused by the file system (missing subfolder, name too long ...): fine.
    }
    for (auto it = fs::recursive_directory_iterator(fuzzsupport::sandbox()); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& p = it->path();
        if (p == work || p == data)
            continue;
        const std::string s = p.string();
        if (s.compare(0, prefix.size(), prefix) != 0)
            fail("saving it wrote outside the data folder", title);
        if (it->is_symlink())
            it.disable_recursion_pending();
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string title(reinterpret_cast<const char*>(data), size);
    const bool accepted = notestore::isAcceptableTitle(title);
    const char* const refusal = refusalByTheRule(title);
    if (accepted && refusal) {
        const std::string what = std::string("accepted a title the rule refuses (") + refusal + ")";
        fail(what.c_str(), title);
    }
    if (!accepted && !refusal)
        fail("refused a title the rule accepts", title);
    if (accepted && sampled(title))
        saveInSandbox(title);
    return 0;
}
