// The conversion between note text and text box text (notetext::toEditor and
// fromEditor) on arbitrary bytes: going to the text box and back gives the
// bytes with every line break (CR LF, lone CR, lone LF) made CR LF, so text
// that already has CR LF line breaks comes back byte for byte, valid UTF-8 or
// not.
#include "notetext.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string crlfLineBreaks(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string expected = crlfLineBreaks(bytes);
    if (notetext::fromEditor(notetext::toEditor(bytes)) != expected) {
        std::fprintf(stderr, "notetext: text box round trip changed the bytes\n");
        std::abort();
    }
    return 0;
}
