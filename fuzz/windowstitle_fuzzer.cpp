// The Windows title rules (src/notestore_windows_rules.cpp, the very code the
// Windows build runs, compiled here natively) on arbitrary titles, compared
// both ways with the rules as the program states them, written below on their
// own from the rules' words: device names as any part, with or without
// extension and in any case; drive letters and alternate streams (':'); roots
// and UNC names; parts of dots and spaces; the characters Windows refuses.
//
// Checked for every title:
// - isRefusedPart, on each of its parts, as a last part and as a middle one;
// - isRefusedCharacter, on each of its bytes (and on all 256 once at start);
// - the whole title as the Windows store judges it: the shared rules of
//   notestore::isAcceptableTitle (the same code on both systems, with one
//   difference: Windows also takes '\' as a root), then the Windows part's
//   refusals of every byte and every part;
// - sameName, on the title and its halves.
#include "store/notestore.h"
#include "store/windowsnames.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rules = notestore::detail::windowsrules;

namespace {

std::string shown(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return text.size() > 200 ? out + "..." : out;
}

[[noreturn]] void fail(const std::string& what, std::string_view text)
{
    std::fprintf(stderr, "Windows title rules: %s: \"%s\" (%zu bytes)\n", what.c_str(), shown(text).c_str(),
                 text.size());
    std::abort();
}

// --- The rules ----------------------------------------------------------------
// On Windows a title is acceptable when all of these hold:
//  1. It holds no control character (as on every system: a byte 0 to 31, DEL,
//     or U+0080 to U+009F, which is C2 80 to C2 9F in UTF-8).
//  2. It holds none of the characters : * ? " < > | (so no drive letter as in
//     "C:x" and no alternate stream as in "a:b").
//  3. It does not start at a root: its first character is neither '/' nor '\'
//     (so no "\x" on the drive's root and no "\\server\share" UNC name).
//  4. None of its parts, between '/' and '\', is "..".
//  5. None of its parts names a device: the part up to its first dot, with the
//     spaces at its end left off, is not, in any case of its letters, CON, PRN,
//     AUX, NUL, CONIN$, CONOUT$, COM or LPT with one digit 0 to 9, or COM or
//     LPT with a superscript one, two or three (U+00B9, U+00B2, U+00B3).
//  6. No part but the last is made of dots and spaces alone, except the empty
//     part and "." (Windows drops the dots and spaces that end a part, so ".. "
//     or "..." would climb out and " " would vanish).

bool isWindowsRefusedCharacter(unsigned char byte)
{
    return byte < 32 || std::string_view(":*?\"<>|").find(static_cast<char>(byte)) != std::string_view::npos;
}

const std::set<std::string>& deviceNames()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> all = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
        const char* const digits[] = {"0", "1", "2", "3",        "4",        "5",       "6",
                                      "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
        for (const char* stem : {"COM", "LPT"})
            for (const char* digit : digits)
                all.insert(std::string(stem) + digit);
        return all;
    }();
    return names;
}

bool namesDevice(std::string_view part)
{
    std::string name(part.substr(0, part.find('.')));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return deviceNames().count(name) > 0;
}

bool isDotsAndSpacesOnly(std::string_view part)
{
    return part != "" && part != "." && part.find_first_not_of(". ") == std::string_view::npos;
}

bool partRefusedByTheRules(std::string_view part, bool isLast)
{
    return namesDevice(part) || (!isLast && isDotsAndSpacesOnly(part));
}

std::vector<std::string> partsOf(std::string_view title)
{
    std::vector<std::string> parts(1);
    for (char c : title) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool holdsControlCharacter(std::string_view title)
{
    for (std::size_t i = 0; i < title.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(title[i]);
        if (byte <= 31 || byte == 127)
            return true;
        if (byte == 0xC2 && i + 1 < title.size()) {
            const unsigned char next = static_cast<unsigned char>(title[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// Why the rules refuse the title on Windows, or nullptr when they accept it.
const char* refusalByTheRules(std::string_view title)
{
    if (holdsControlCharacter(title))
        return "a control character";
    for (char c : title)
        if (isWindowsRefusedCharacter(static_cast<unsigned char>(c)))
            return "a character Windows refuses";
    if (!title.empty() && (title.front() == '/' || title.front() == '\\'))
        return "it starts at a root";
    const std::vector<std::string> parts = partsOf(title);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..")
            return "a \"..\" part";
        if (namesDevice(parts[i]))
            return "a part that names a device";
        if (i + 1 < parts.size() && isDotsAndSpacesOnly(parts[i]))
            return "a middle part of dots and spaces";
    }
    return nullptr;
}

// Whether two names are one to Windows: the same once every ASCII letter is
// made lower case.
bool sameNameByTheRules(std::string_view a, std::string_view b)
{
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    return lower(a) == lower(b);
}

// --- How the store judges a title on Windows ------------------------------------
// notestore::isAcceptableTitle is the shared code (control characters, NUL,
// '/' as root, ".." parts, parts split at '/' and '\' on every system); on
// Windows it also takes '\' as a root and asks the Windows part about every
// byte and every part, the last one told apart.
bool acceptedByTheWindowsStore(const std::string& title)
{
    if (!notestore::isAcceptableTitle(title))
        return false;
    if (!title.empty() && title.front() == '\\')
        return false;
    for (char c : title)
        if (rules::isRefusedCharacter(c))
            return false;
    const std::vector<std::string> parts = partsOf(title);
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (rules::isRefusedPart(parts[i], i + 1 == parts.size()))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (rules::isRefusedCharacter(c) != isWindowsRefusedCharacter(static_cast<unsigned char>(byte)))
            fail(rules::isRefusedCharacter(c) ? "refuses a character the rules allow"
                                              : "allows a character the rules refuse",
                 std::string_view(&c, 1));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string title(reinterpret_cast<const char*>(data), size);

    for (char c : title)
        if (rules::isRefusedCharacter(c) != isWindowsRefusedCharacter(static_cast<unsigned char>(c)))
            fail("isRefusedCharacter disagrees with the rules", std::string_view(&c, 1));

    for (const std::string& part : partsOf(title)) {
        for (const bool isLast : {true, false}) {
            const bool refused = rules::isRefusedPart(part, isLast);
            if (refused != partRefusedByTheRules(part, isLast))
                fail(std::string(refused ? "refuses a part the rules allow" : "allows a part the rules refuse") +
                         (isLast ? " (as the last part)" : " (as a middle part)"),
                     part);
        }
    }

    const bool accepted = acceptedByTheWindowsStore(title);
    const char* const refusal = refusalByTheRules(title);
    if (accepted && refusal)
        fail(std::string("accepts a title the rules refuse (") + refusal + ")", title);
    if (!accepted && !refusal)
        fail("refuses a title the rules accept", title);

    const std::string_view whole = title;
    const std::string_view first = whole.substr(0, size / 2);
    const std::string_view second = whole.substr(size / 2);
    if (rules::sameName(first, second) != sameNameByTheRules(first, second))
        fail(rules::sameName(first, second) ? "sameName takes two names as one" : "sameName tells two names apart",
             title);
    std::string otherCase = title;
    for (char& c : otherCase)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            c = static_cast<char>(c ^ 0x20);
    if (!rules::sameName(title, otherCase))
        fail("sameName tells a name from itself in the other case", title);
    return 0;
}
