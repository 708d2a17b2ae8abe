// The two versions of the note that the crash test's child saves in turn. Both
// end with a line break, so the file holds exactly the text that was saved.
#pragma once

#include <cstddef>
#include <string>

namespace crashtest {

inline const char* const kTitle = "Boodschappen";

// A short note: a save of it is over in one write.
inline std::string shortVersion()
{
    return "Melk\r\nBrood\r\nKaas (de oude)\r\n";
}

// A long note (about 3 MB of numbered lines), large enough that a kill
// often lands while its bytes are still being written.
inline std::string longVersion()
{
    std::string text;
    text.reserve(3u << 20);
    for (std::size_t line = 0; text.size() < (3u << 20); ++line)
        text += "regel " + std::to_string(line) + ": de lange versie van deze notitie\r\n";
    return text;
}

} // namespace crashtest
