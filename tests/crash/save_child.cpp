// The crash test's child: saves the same note over and over, alternating its
// long and its short version, until it is killed. It runs in the working
// folder it was started in, and writes one byte to standard output once it is
// about to start saving.
#include "store/notestore.h"
#include "versions.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main()
{
    const std::string prefix = notestore::dataPrefix();
    const std::string versions[2] = {crashtest::longVersion(), crashtest::shortVersion()};
    if (::write(STDOUT_FILENO, "r", 1) != 1)
        return 2;
    try {
        for (unsigned long i = 0;; ++i)
            notestore::write(prefix, crashtest::kTitle, versions[i % 2]);
    } catch (const notestore::Error& e) {
        std::fprintf(stderr, "save_child: %s\n", e.what());
    }
    return 1;
}
