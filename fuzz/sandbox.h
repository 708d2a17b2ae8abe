// A scratch folder for one fuzzer process, under the temporary folder
// (TMPDIR), removed again when the process exits normally (not after a crash).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzzsupport {

inline const std::filesystem::path& sandbox()
{
    // Never destroyed, so that the exit handler can still use it.
    static const std::filesystem::path* const folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "quillet-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return new std::filesystem::path(templ);
    }();
    static const bool cleanup = std::atexit([] {
                                    std::error_code ignored;
                                    std::filesystem::remove_all(*folder, ignored);
                                }) == 0;
    (void)cleanup;
    return *folder;
}

} // namespace fuzzsupport
