// notestore::isAcceptableTitle on arbitrary titles: an accepted title has no
// control character (bytes 0-31 and 127, and U+0080-U+009F in UTF-8), is not
// absolute and has no ".." part (between '/' or '\'). For a sample
// of the accepted titles the note is really saved in a scratch folder, and
// nothing may appear anywhere but inside its data folder.
#include "notestore.h"
#include "sandbox.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

void check(bool ok, const char* what, const std::string& title)
{
    if (!ok) {
        std::fprintf(stderr, "isAcceptableTitle: %s (title of %zu bytes)\n", what, title.size());
        std::abort();
    }
}

bool hasDotDotPart(std::string_view title)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= title.size(); ++i) {
        if (i == title.size() || title[i] == '/' || title[i] == '\\') {
            if (title.substr(start, i - start) == "..")
                return true;
            start = i + 1;
        }
    }
    return false;
}

// C0 controls and DEL as single bytes; C1 controls as the UTF-8 pairs C2 80 to C2 9F.
bool hasControlCharacter(std::string_view title)
{
    for (std::size_t i = 0; i < title.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        const bool c1 = c == 0xC2 && i + 1 < title.size() && (static_cast<unsigned char>(title[i + 1]) & 0xE0) == 0x80;
        if (c < 0x20 || c == 0x7F || c1)
            return true;
    }
    return false;
}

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
        check(s.compare(0, prefix.size(), prefix) == 0, "saving it wrote outside the data folder", title);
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
    if (!notestore::isAcceptableTitle(title))
        return 0;
    check(!hasControlCharacter(title), "accepted a control character", title);
    check(title.empty() || title[0] != '/', "accepted an absolute title", title);
    check(!hasDotDotPart(title), "accepted a \"..\" part", title);
    if (sampled(title))
        saveInSandbox(title);
    return 0;
}
