// notestore::displayName on arbitrary paths and prefixes: for a path made of
// prefix + X + ".txt" it gives X, whatever X is; for any path the result is no
// longer than the path, and the path is the result with at most the prefix in
// front and ".txt" behind.
#include "store/notestore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "displayName: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string prefix = input.ConsumeRandomLengthString(64);
    const std::string x = input.ConsumeRemainingBytesAsString();
    const std::string ext = ".txt";

    check(notestore::displayName(prefix + x + ext, prefix) == x, "prefix + X + .txt does not give X");
    const std::string data_prefix = notestore::dataPrefix();
    check(notestore::displayName(data_prefix + x + ext, data_prefix) == x, "data prefix + X + .txt does not give X");

    // X taken as a whole path.
    const std::string name = notestore::displayName(x, prefix);
    check(name.size() <= x.size(), "longer than the path");
    check(x == name || x == prefix + name || x == name + ext || x == prefix + name + ext,
          "the path is not the name with the prefix and .txt around it");
    const bool hasPrefix = x.compare(0, prefix.size(), prefix) == 0;
    const bool hasExt = x.size() >= ext.size() && x.compare(x.size() - ext.size(), ext.size(), ext) == 0;
    if (!hasPrefix && !hasExt)
        check(name == x, "a path without prefix or .txt was changed");
    return 0;
}
