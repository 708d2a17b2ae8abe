// Titles that would leave the data folder, name a device or something else
// that is no file, or hold a control character, are refused by read, write,
// remove and exists.
#include "workfolder.h"

namespace storetest {
namespace {

using namespace std::string_literals;

struct TitleCase : NamedCase {
    std::string title; // "<abs>" at the start stands for the working folder's absolute path
};

class RefusedTitle : public WorkFolderWith<TitleCase> {
protected:
    std::string title() const
    {
        const std::string& t = GetParam().title;
        return t.rfind("<abs>", 0) == 0 ? absolute(t.substr(5)) : t;
    }
};

TEST_P(RefusedTitle, EveryOperationRefuses)
{
    // A note outside the data folder that a refused title could reach.
    writeBytes("buiten.txt", "blijft");
    makeFolders("data/sub");
    const std::string t = title();

    EXPECT_FALSE(notestore::isAcceptableTitle(t));
    try {
        notestore::write(prefix, t, "overschreven");
        ADD_FAILURE() << "write accepted the title";
    } catch (const notestore::Error& error) {
        // A NUL shows as \0 (what() would end there).
        std::string shown;
        for (char c : note(t))
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        EXPECT_TRUE(namesPathAndReason(error, shown));
    }
    EXPECT_THROW(notestore::read(prefix, t), notestore::Error);
    EXPECT_FALSE(notestore::exists(prefix, t));
    notestore::remove(prefix, t);

    EXPECT_EQ(readBytes("buiten.txt"), "blijft");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"buiten.txt", "data"})) << "something was created outside data";
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"sub"});
    EXPECT_EQ(namesIn("data/sub"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Everywhere, RefusedTitle,
    ::testing::Values(
        TitleCase{{"DotDot"}, ".."},
        TitleCase{{"DotDotFirst"}, "../buiten"},
        TitleCase{{"DotDotInside"}, "sub/../../buiten"},
        TitleCase{{"DotDotLast"}, "sub/.."},
        TitleCase{{"DotDotStayingInside"}, "sub/../x"},
        TitleCase{{"BackslashDotDot"}, "..\\buiten"},
        TitleCase{{"BackslashDotDotInside"}, "sub\\..\\..\\buiten"},
        TitleCase{{"Absolute"}, "<abs>buiten"},
        TitleCase{{"Root"}, "/"},
        TitleCase{{"EmbeddedNul"}, "a\0b"s},
        TitleCase{{"EmbeddedNulBeforeDotDot"}, "x\0/../../buiten"s},
        // Control characters: C0, DEL and C1 (U+0080 to U+009F, two bytes in UTF-8).
        TitleCase{{"ControlCharacter"}, "a\x01" "b"},
        TitleCase{{"Tab"}, "a\tb"},
        TitleCase{{"LineFeed"}, "boodschappen\nmelk"},
        TitleCase{{"CarriageReturn"}, "a\rb"},
        TitleCase{{"Escape"}, "\x1b[31mrood"},
        TitleCase{{"UnitSeparator"}, "a\x1f"},
        TitleCase{{"Delete"}, "a\x7f" "b"},
        TitleCase{{"FirstC1"}, "a\xc2\x80" "b"},
        TitleCase{{"NextLine"}, "a\xc2\x85" "b"},
        TitleCase{{"LastC1"}, "a\xc2\x9f"},
        TitleCase{{"ControlInSubfolderPart"}, "sub\n/x"}),
    CaseName());

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, RefusedTitle,
    ::testing::Values(
        TitleCase{{"DriveRelative"}, "C:buiten"},
        TitleCase{{"DriveAbsolute"}, "C:\\buiten"},
        TitleCase{{"RootOfDrive"}, "\\buiten"},
        TitleCase{{"RootWithSlash"}, "/buiten"},
        TitleCase{{"Unc"}, "\\\\server\\share\\buiten"},
        TitleCase{{"DevicePath"}, "\\\\?\\C:\\buiten"},
        TitleCase{{"AlternateDataStream"}, "a:b"},
        TitleCase{{"Star"}, "x*"},
        TitleCase{{"Question"}, "x?"},
        TitleCase{{"Quote"}, "a\"b"},
        TitleCase{{"Less"}, "a<b"},
        TitleCase{{"Greater"}, "a>b"},
        TitleCase{{"Pipe"}, "a|b"},
        TitleCase{{"Con"}, "CON"},
        TitleCase{{"ConLowerCase"}, "con"},
        TitleCase{{"NulWithTxt"}, "nul.txt"},
        TitleCase{{"NulWithSpaces"}, "nul .txt"},
        TitleCase{{"AuxWithExtensions"}, "aux.tar.gz"},
        TitleCase{{"Prn"}, "Prn"},
        TitleCase{{"Com1"}, "COM1"},
        TitleCase{{"Com9"}, "com9"},
        TitleCase{{"ComSuperscript"}, "COM\xC2\xB9"},
        TitleCase{{"Lpt1TrailingSpace"}, "LPT1 "},
        TitleCase{{"ConsoleInput"}, "CONIN$"},
        TitleCase{{"DeviceAsFolder"}, "sub\\com1"},
        TitleCase{{"DeviceAsMiddleFolder"}, "sub/CON/x"},
        TitleCase{{"DotDotWithSpace"}, ".. \\buiten"},
        TitleCase{{"ThreeDots"}, "...\\buiten"}),
    CaseName());
#endif

// The data folder is made before the title is judged, as for any failed save.
using RefusedWrite = WorkFolder;

TEST_F(RefusedWrite, StillCreatesDataFolder)
{
    EXPECT_THROW(notestore::write(prefix, "../buiten", "tekst"), notestore::Error);
    EXPECT_TRUE(fs::is_directory("data"));
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"data"});
}

// Everything else stays a title, also odd ones; subfolder titles keep working.
class AcceptedTitle : public WorkFolderWith<TitleCase> {};

TEST_P(AcceptedTitle, CanBeWrittenAndRead)
{
    const std::string& t = GetParam().title;
    makeFolders("data/sub");
    EXPECT_TRUE(notestore::isAcceptableTitle(t));
    notestore::write(prefix, t, "tekst");
    EXPECT_TRUE(notestore::exists(prefix, t));
    EXPECT_EQ(notestore::read(prefix, t), "tekst\r\n");
    EXPECT_EQ(readBytes(note(t)), "tekst\r\n");
    notestore::remove(prefix, t);
    EXPECT_FALSE(notestore::exists(prefix, t));
}

INSTANTIATE_TEST_SUITE_P(Everywhere, AcceptedTitle,
    ::testing::Values(
        TitleCase{{"Plain"}, "Boodschappen"},
        TitleCase{{"Subfolder"}, "sub/x"},
        TitleCase{{"Empty"}, ""},
        TitleCase{{"DotsInside"}, "a..b"},
        TitleCase{{"ThreeDots"}, "..."},
        TitleCase{{"DotDotPrefix"}, "..a"},
        TitleCase{{"DotDotSuffix"}, "a.."},
        TitleCase{{"Hidden"}, ".verborgen"},
        TitleCase{{"CurrentFolder"}, "./x"},
        TitleCase{{"Spaces"}, "  twee spaties  "},
        TitleCase{{"DeviceLike"}, "console"},
        TitleCase{{"Com10"}, "com10"},
        TitleCase{{"Nulla"}, "nulla.txt"},
        // Next to the control characters, and not them.
        TitleCase{{"NoBreakSpace"}, "a\xc2\xa0" "b"},
        TitleCase{{"Accented"}, "\xc3\xa9\xc2\xbf"},
        TitleCase{{"Tilde"}, "a~b"}),
    CaseName());

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, AcceptedTitle,
    ::testing::Values(
        TitleCase{{"BackslashSubfolder"}, "sub\\x"},
        TitleCase{{"DeviceNameInside"}, "my con"},
        TitleCase{{"Lpt"}, "lpt"}),
    CaseName());
#else
INSTANTIATE_TEST_SUITE_P(Posix, AcceptedTitle,
    ::testing::Values(
        TitleCase{{"Colon"}, "a:b"},
        TitleCase{{"Question"}, "wat?"},
        TitleCase{{"Backslash"}, "a\\b"},
        TitleCase{{"DeviceNamesAreOrdinary"}, "con"},
        TitleCase{{"NulTxt"}, "nul.txt"},
        // A lone byte 0x85 is no UTF-8, so not the control character U+0085.
        TitleCase{{"LoneC1Byte"}, "a\x85" "b"}),
    CaseName());
#endif

} // namespace
} // namespace storetest
