#include "workfolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace storetest {

fs::path u8path(std::string_view utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string separator()
{
#ifdef _WIN32
    return "\\";
#else
    return "/";
#endif
}

std::string native(std::string path)
{
    std::replace(path.begin(), path.end(), '/', separator()[0]);
    return path;
}

void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(u8path(path), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot create " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(u8path(path), std::ios::binary);
    if (!in)
        return "<missing " + path + ">";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void makeFolders(const std::string& path)
{
    std::error_code error;
    fs::create_directories(u8path(path), error);
    ASSERT_FALSE(error) << path << ": " << error.message();
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(u8path(folder), error), end; !error && it != end; it.increment(error))
        names.push_back(utf8(it->path().filename()));
    return sorted(std::move(names));
}

std::vector<std::string> sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

void WorkFolder::SetUp()
{
    previous_ = fs::current_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        std::ostringstream name;
        name << "quillet-store-" << std::hex << random() << random();
        const fs::path candidate = fs::temp_directory_path() / name.str();
        std::error_code error;
        if (fs::create_directory(candidate, error))
            root_ = candidate;
    }
    ASSERT_FALSE(root_.empty()) << "no temporary folder";
    fs::current_path(root_);
}

#ifndef _WIN32
// Tests may leave folders without permissions; give them back before removal.
static void unlock(const fs::path& folder)
{
    ::chmod(folder.c_str(), 0700);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            unlock(it->path());
}
#endif

void WorkFolder::TearDown()
{
    std::error_code error;
    fs::current_path(previous_, error);
    if (root_.empty())
        return;
#ifndef _WIN32
    unlock(root_);
#endif
    fs::remove_all(root_, error);
}

::testing::AssertionResult namesPathAndReason(const std::exception& error, const std::string& path)
{
    const std::string what = error.what();
    const std::string quoted = "\"" + path + "\"";
    const std::size_t at = what.find(quoted);
    if (at == std::string::npos)
        return ::testing::AssertionFailure() << "\"" << what << "\" does not name " << quoted;
    const std::string after = what.substr(at + quoted.size());
    if (after.size() < 5 || after.compare(0, 2, ": ") != 0)
        return ::testing::AssertionFailure() << "\"" << what << "\" gives no reason after the path";
    return ::testing::AssertionSuccess();
}

#ifdef _WIN32
fs::path hostLinkFolder(const std::string& name)
{
    const char* hostFolder = std::getenv("QUILLET_HOST_LINKS");
    using DosName = wchar_t*(CDECL*)(const char*);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    if (!hostFolder || !proc)
        return {};
    wchar_t* folder =
        reinterpret_cast<DosName>(reinterpret_cast<void*>(proc))((std::string(hostFolder) + "/" + name).c_str());
    if (!folder)
        return {};
    fs::path path(folder);
    HeapFree(GetProcessHeap(), 0, folder);
    return fs::is_directory(path) ? path : fs::path();
}
#else
ChildOutcome inChild(const std::function<std::string()>& work, bool unprivileged)
{
    ChildOutcome outcome;
    // The unprivileged user must be able to enter the working folder.
    if (unprivileged && ::geteuid() == 0)
        ::chmod(".", 0755);
    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return outcome;
    }
    if (pid == 0) {
        ::close(channel[0]);
        std::string result;
        constexpr gid_t nobody = 65534;
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            result = "\x01skip";
        } else {
            try {
                result = work();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            } catch (...) {
                result = "exception";
            }
        }
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(channel[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended abnormally, status " << status;
    if (outcome.output == "\x01skip") {
        outcome.skipped = true;
        outcome.output.clear();
    }
    return outcome;
}
#endif

} // namespace storetest

namespace notestore {
void PrintTo(Error::Reason reason, std::ostream* out)
{
    static constexpr const char* names[] = {"NotFound",           "NoPermission", "DiskFull",    "NotARegularFile",
                                            "IsAFolder",          "NameTooLong",  "RefusedName", "InUse",
                                            "ReadOnlyFileSystem", "TooLarge",     "Other"};
    const auto index = static_cast<std::size_t>(reason);
    *out << (index < std::size(names) ? names[index] : "Reason?");
}
} // namespace notestore
