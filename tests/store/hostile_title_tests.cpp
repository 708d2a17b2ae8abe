// Whatever a title holds, a save either gives a note that comes back exactly
// (listed, named and read as it was written) or fails with the ordinary
// error; nothing is ever written outside the data folder.
#include "workfolder.h"

#include <algorithm>

namespace storetest {
namespace {

using namespace std::string_literals;

struct HostileCase : NamedCase {
    std::string title;
};

class HostileTitle : public WorkFolderWith<HostileCase> {};

TEST_P(HostileTitle, RoundTripsOrIsRefused)
{
    const std::string& title = GetParam().title;
    const std::string text = "regel een\r\nregel twee";
    bool saved = false;
    try {
        notestore::write(prefix, title, text);
        saved = true;
    } catch (const notestore::Error& error) {
        EXPECT_STRNE(error.what(), "");
    }

    const std::vector<std::string> found = notestore::list(prefix);
    if (saved) {
        ASSERT_EQ(found.size(), 1u) << "exactly the one note, and no temporary file";
        EXPECT_EQ(notestore::displayName(found.front(), prefix), title);
        EXPECT_EQ(notestore::read(prefix, title), text + "\r\n");
        EXPECT_EQ(found.front(), note(title));
    } else {
        EXPECT_TRUE(found.empty()) << found.front();
        EXPECT_FALSE(notestore::exists(prefix, title));
    }
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"data"}) << "something was created outside data";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileTitle,
    ::testing::Values(
        HostileCase{{"DotDot"}, ".."},
        HostileCase{{"ParentSlash"}, "../x"},
        HostileCase{{"ParentBackslash"}, "..\\x"},
        HostileCase{{"AbsolutePosix"}, "/etc/x"},
        HostileCase{{"DriveAbsolute"}, "C:\\x"},
        HostileCase{{"Unc"}, "\\\\srv\\s\\x"},
        HostileCase{{"Colon"}, "a:b"},
        HostileCase{{"Con"}, "CON"},
        HostileCase{{"NulTxt"}, "nul.txt"},
        HostileCase{{"ControlCharacters"}, "a\x01\x1f" "b"},
        HostileCase{{"LineFeed"}, "a\nb"},
        HostileCase{{"Escape"}, "\x1b[31mrood"},
        HostileCase{{"VeryLong"}, std::string(300, 'n')},
        HostileCase{{"LongButFits"}, std::string(200, 'n')},
        HostileCase{{"Blanks"}, "   "},
        HostileCase{{"TrailingDot"}, "einde."},
        HostileCase{{"RightToLeft"}, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\x8f"},
        HostileCase{{"RightToLeftOverride"}, "\xe2\x80\xaetxt.exe"},
        HostileCase{{"Combining"}, "e\xcc\x81\xcc\x81 caf\xc3\xa9"},
        HostileCase{{"Emoji"}, "\xf0\x9f\x93\x9d notities \xf0\x9f\x87\xb3\xf0\x9f\x87\xb1"},
        HostileCase{{"NotUtf8"}, "caf\xe9"},
        HostileCase{{"Nul"}, "a\0b"s}),
    CaseName());

} // namespace
} // namespace storetest
