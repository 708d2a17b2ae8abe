// Shared helpers of the note store tests: a fresh temporary working folder per
// test, byte-exact file access with UTF-8 names, and (POSIX) running a piece
// of code in a child process, as an unprivileged user when the tests run as root.
#pragma once

#include "store/notestore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace storetest {

namespace fs = std::filesystem;

// UTF-8 text to a path and back (char8_t, so Windows never uses the ANSI code page).
fs::path u8path(std::string_view utf8);
std::string utf8(const fs::path& path);

// The platform's separator, and `path` with every '/' turned into it.
std::string separator();
std::string native(std::string path);

void writeBytes(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);
void makeFolders(const std::string& path);
// Names in one folder (not recursive), sorted.
std::vector<std::string> namesIn(const std::string& folder);
std::vector<std::string> sorted(std::vector<std::string> items);

// Each test runs in its own empty temporary folder, which is the working
// directory while it runs and is removed afterwards.
class WorkFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The note file of a title, as the store forms it.
    std::string note(const std::string& title) const { return prefix + title + ".txt"; }
    std::string absolute(std::string_view name) const { return utf8(root_ / u8path(name)); }

    const std::string prefix = notestore::dataPrefix();
    fs::path root_;

private:
    fs::path previous_;
};

template <class Param> class WorkFolderWith : public WorkFolder, public ::testing::WithParamInterface<Param> {
};

// Table rows print as their name only (test lists stay plain ASCII).
struct NamedCase {
    const char* name;
};
inline std::ostream& operator<<(std::ostream& out, const NamedCase& c)
{
    return out << c.name;
}
struct CaseName {
    template <class Info> std::string operator()(const Info& info) const { return info.param.name; }
};

// what() names the path (in quotes) and a reason after it.
::testing::AssertionResult namesPathAndReason(const std::exception& error, const std::string& path);

// The reason of the Error an operation throws (a test failure, and Other, when it throws none).
template <class Operation> notestore::Error::Reason reasonOf(Operation operation)
{
    try {
        operation();
    } catch (const notestore::Error& error) {
        return error.reason();
    }
    ADD_FAILURE() << "no error";
    return notestore::Error::Reason::Other;
}

#ifdef _WIN32
// Under Wine: the Windows path of a folder the build made with the host's
// symbolic links (QUILLET_HOST_LINKS/<name>), or empty when there is none.
fs::path hostLinkFolder(const std::string& name);
#else
struct ChildOutcome {
    bool skipped = false; // the child could not take the unprivileged user
    std::string output; // what `work` returned, or "exception: <what>"
};
// Runs `work` in a forked child and returns its result. With `unprivileged`,
// a child of root first becomes the user nobody, so that file permissions
// apply to it as they do to an ordinary user.
ChildOutcome inChild(const std::function<std::string()>& work, bool unprivileged);
#endif

} // namespace storetest

namespace notestore {
// Test failures name the reason, not its bytes.
void PrintTo(Error::Reason reason, std::ostream* out);
} // namespace notestore
