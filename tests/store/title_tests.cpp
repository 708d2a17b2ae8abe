// Titles that would leave the data folder, or name a device or something else
// that is no file, are refused by read, write, remove and exists.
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
        TitleCase{{"EmbeddedNulBeforeDotDot"}, "x\0/../../buiten"s}),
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
        TitleCase{{"ControlCharacter"}, "a\x01" "b"},
        TitleCase{{"Tab"}, "a\tb"},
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
        TitleCase{{"Nulla"}, "nulla.txt"}),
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
        TitleCase{{"NulTxt"}, "nul.txt"}),
    CaseName());
#endif

} // namespace
} // namespace storetest
