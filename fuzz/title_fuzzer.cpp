// The note store on arbitrary titles, in a scratch folder: whatever
// notestore::isAcceptableTitle says about a title, saving a note under it
// never puts anything anywhere but inside the data folder, nor changes a
// note beside it. A title the store refuses is refused by the save as well;
// one it takes is either saved, and then reads back exactly, or refused by
// the file system with the store's ordinary error (a missing subfolder, a
// name too long ...).
//
// Every refused title is tried (the store refuses it before any file is
// written), and a sample of the accepted ones (each save is flushed to disk).
#include "sandbox.h"
#include "store/notestore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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
    std::fprintf(stderr, "title: %s: \"%s\" (%zu bytes)\n", what, shown(title).c_str(), title.size());
    std::abort();
}

// One in 16 titles, chosen by the title itself so that a run can be repeated.
bool sampled(const std::string& title)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : title)
        hash = (hash ^ c) * 16777619u;
    return hash % 16 == 0;
}

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Saves a note under the title in the scratch folder, checks the save's
// outcome against what the store says of the title, and that everything in
// the scratch folder is the working folder, a note beside the data folder
// that a title could reach (unchanged), the data folder or something inside
// it.
void saveInSandbox(const std::string& title, bool accepted)
{
    static const fs::path work = fuzzsupport::sandbox() / "work";
    static const fs::path data = work / "data";
    static const fs::path outside = work / "buiten.txt";
    static const std::string prefix = data.string() + "/";
    static const std::string text = "inhoud";
    static const bool prepared = [] {
        fs::create_directories(work);
        std::ofstream(outside, std::ios::binary) << "blijft";
        return true;
    }();
    (void)prepared;
    // A subfolder, so that titles of a note in a subfolder can be saved too.
    fs::create_directories(data / "sub");
    bool saved = false;
    try {
        notestore::write(prefix, title, text);
        saved = true;
    } catch (const notestore::Error& error) {
        if (std::string_view(error.what()).empty())
            fail("the save failed without saying why", title);
    }
    if (saved && !accepted)
        fail("a title the store refuses was saved", title);
    if (saved) {
        if (!notestore::exists(prefix, title))
            fail("the saved note does not exist", title);
        try {
            if (notestore::read(prefix, title) != text + "\r\n")
                fail("the saved note reads back otherwise", title);
        } catch (const notestore::Error&) {
            fail("the saved note cannot be read", title);
        }
    } else if (notestore::exists(prefix, title)) {
        fail("a note whose save failed exists", title);
    }
    for (auto it = fs::recursive_directory_iterator(fuzzsupport::sandbox()); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& p = it->path();
        if (p == work || p == data || p == outside)
            continue;
        const std::string s = p.string();
        if (s.compare(0, prefix.size(), prefix) != 0)
            fail("saving it wrote outside the data folder", title);
        if (it->is_symlink())
            it.disable_recursion_pending();
    }
    if (!fs::is_regular_file(fs::symlink_status(outside)) || bytesOf(outside) != "blijft")
        fail("saving it changed a file beside the data folder", title);
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string title(reinterpret_cast<const char*>(data), size);
    const bool accepted = notestore::isAcceptableTitle(title);
    if (!accepted || sampled(title))
        saveInSandbox(title, accepted);
    return 0;
}
