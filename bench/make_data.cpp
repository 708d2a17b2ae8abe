// bench_make_data <folder> <tree sizes...> [--big <MiB>...]: generates the
// data sets into <folder> (see benchdata.h) and prints each working folder.
#include "benchdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> <notes>... [--big <MiB>...]\n", argv[0]);
        return 2;
    }
    ::setenv("QUILLET_BENCH_DATA", argv[1], 1);
    bool big = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--big") == 0) {
            big = true;
            continue;
        }
        const std::size_t n = std::strtoull(argv[i], nullptr, 10);
        std::printf("%s\n", (big ? benchdata::bigNotes(n) : benchdata::tree(n)).c_str());
    }
    return 0;
}
