#include "store/windowsnames.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace notestore::detail::windowsrules {
namespace {

bool asciiEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Windows device names that capture a path part whatever follows their first
// dot ("nul.txt", "COM1.tar.gz") and however many spaces end them ("CON ").
bool isDeviceName(std::string_view part)
{
    std::string_view base = part.substr(0, std::min(part.find('.'), part.size()));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    static constexpr std::string_view plain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : plain)
        if (asciiEqualNoCase(base, name))
            return true;
    // COM0-COM9 and LPT0-LPT9, and the superscript digits Windows also maps.
    for (std::string_view stem : {std::string_view("COM"), std::string_view("LPT")}) {
        if (base.size() < 4 || !asciiEqualNoCase(base.substr(0, 3), stem))
            continue;
        std::string_view digit = base.substr(3);
        if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9')
            return true;
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3")
            return true;
    }
    return false;
}

// Win32 drops trailing dots and spaces from a path part, so a middle part made
// of nothing else (".. ", "...", " ") could climb or vanish.
bool isOnlyDotsAndSpaces(std::string_view part)
{
    if (part.empty() || part == ".")
        return false;
    for (char c : part)
        if (c != '.' && c != ' ')
            return false;
    return true;
}

} // namespace

bool sameName(std::string_view a, std::string_view b)
{
    return asciiEqualNoCase(a, b);
}

bool isRefusedCharacter(char c)
{
    return static_cast<unsigned char>(c) < 32 || std::strchr(":*?\"<>|", c) != nullptr;
}

bool isRefusedPart(std::string_view part, bool isLast)
{
    return isDeviceName(part) || (!isLast && isOnlyDotsAndSpaces(part));
}

} // namespace notestore::detail::windowsrules
