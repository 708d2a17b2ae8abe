// Whatever a title holds, the store does one of three things with it, and
// never writes anything outside the data folder:
//  - it refuses the title (one that would leave the data folder, names a
//    device or something else that is no file, or holds a control
//    character): read, write, remove and exists all refuse it;
//  - it saves a note that comes back exactly: listed, named and read as it
//    was written, and removed again;
//  - it takes the title, but the file system takes no such file (a missing
//    subfolder, a name too long, on Windows bytes that are no UTF-8): the
//    save fails with the ordinary error.
// Which of them, per title, is one table for every platform.
#include "workfolder.h"

namespace storetest {
namespace {

using namespace std::string_literals;

enum class Outcome { Refused, Saved, NotSaved };

struct TitleCase : NamedCase {
    std::string title; // "<abs>" at the start stands for the working folder's absolute path
    Outcome posix;
    Outcome windows;
    // Where the list shows the note under another name than the title: that
    // name, with '/' between folders.
    std::string listedAs = {};
};

TitleCase refused(const char* name, std::string title)
{
    return {{name}, std::move(title), Outcome::Refused, Outcome::Refused};
}

TitleCase saved(const char* name, std::string title, std::string listedAs = {})
{
    return {{name}, std::move(title), Outcome::Saved, Outcome::Saved, std::move(listedAs)};
}

// A name only Windows refuses: on POSIX it is a note like any other.
TitleCase refusedOnWindows(const char* name, std::string title)
{
    return {{name}, std::move(title), Outcome::Saved, Outcome::Refused};
}

class Title : public WorkFolderWith<TitleCase> {
protected:
    std::string title() const
    {
        const std::string& t = GetParam().title;
        return t.rfind("<abs>", 0) == 0 ? absolute(t.substr(5)) : t;
    }
    Outcome outcome() const
    {
#ifdef _WIN32
        return GetParam().windows;
#else
        return GetParam().posix;
#endif
    }
    std::string listed() const
    {
        return GetParam().listedAs.empty() ? title() : native(GetParam().listedAs);
    }
};

TEST_P(Title, IsSavedOrRefused)
{
    // A note outside the data folder that a title could reach.
    writeBytes("buiten.txt", "blijft");
    makeFolders("data/sub");
    const std::string t = title();
    const std::string text = "regel een\r\nregel twee";

    EXPECT_EQ(notestore::isAcceptableTitle(t), outcome() != Outcome::Refused);
    bool written = false;
    try {
        notestore::write(prefix, t, text);
        written = true;
    } catch (const notestore::Error& error) {
        if (outcome() == Outcome::Refused) {
            // A NUL shows as \0 (what() would end there).
            std::string shown;
            for (char c : note(t))
                shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            EXPECT_TRUE(namesPathAndReason(error, shown));
        } else {
            EXPECT_STRNE(error.what(), "");
        }
    }
    EXPECT_EQ(written, outcome() == Outcome::Saved);

    const std::vector<std::string> found = notestore::list(prefix);
    if (written) {
        ASSERT_EQ(found.size(), 1u) << "exactly the one note, and no temporary file";
        EXPECT_EQ(found.front(), prefix + listed() + ".txt");
        EXPECT_EQ(notestore::displayName(found.front(), prefix), listed());
        EXPECT_TRUE(notestore::exists(prefix, t));
        EXPECT_EQ(notestore::read(prefix, t), text + "\r\n");
        EXPECT_EQ(readBytes(note(t)), text + "\r\n");
    } else {
        EXPECT_TRUE(found.empty()) << found.front();
        EXPECT_FALSE(notestore::exists(prefix, t));
        EXPECT_THROW(notestore::read(prefix, t), notestore::Error);
    }
    notestore::remove(prefix, t);
    EXPECT_FALSE(notestore::exists(prefix, t));

    EXPECT_EQ(readBytes("buiten.txt"), "blijft");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"buiten.txt", "data"})) << "something was created outside data";
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"sub"});
    EXPECT_EQ(namesIn("data/sub"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, Title,
    ::testing::Values(
        // Out of the data folder, on every system.
        refused("DotDot", ".."), refused("DotDotFirst", "../buiten"), refused("ParentSlash", "../x"),
        refused("DotDotInside", "sub/../../buiten"), refused("DotDotLast", "sub/.."),
        refused("DotDotStayingInside", "sub/../x"), refused("BackslashDotDot", "..\\buiten"),
        refused("ParentBackslash", "..\\x"), refused("BackslashDotDotInside", "sub\\..\\..\\buiten"),
        refused("Absolute", "<abs>buiten"), refused("AbsolutePosix", "/etc/x"), refused("Root", "/"),
        refused("RootWithSlash", "/buiten"),
        // NUL, the other control characters (C0, DEL and C1: U+0080 to
        // U+009F, two bytes in UTF-8), line breaks among them.
        refused("EmbeddedNul", "a\0b"s), refused("EmbeddedNulBeforeDotDot", "x\0/../../buiten"s),
        refused("ControlCharacter", "a\x01"
                                    "b"),
        refused("ControlCharacters", "a\x01\x1f"
                                     "b"),
        refused("Tab", "a\tb"), refused("LineFeed", "boodschappen\nmelk"), refused("LineFeedShort", "a\nb"),
        refused("CarriageReturn", "a\rb"), refused("Escape", "\x1b[31mrood"), refused("UnitSeparator", "a\x1f"),
        refused("Delete", "a\x7f"
                          "b"),
        refused("FirstC1", "a\xc2\x80"
                           "b"),
        refused("NextLine", "a\xc2\x85"
                            "b"),
        refused("LastC1", "a\xc2\x9f"), refused("ControlInSubfolderPart", "sub\n/x"),
        // Windows' roots, drives, device names and reserved characters: on
        // POSIX ordinary names (a backslash is no separator there).
        refusedOnWindows("DriveRelative", "C:buiten"), refusedOnWindows("DriveAbsolute", "C:\\x"),
        refusedOnWindows("DriveAbsoluteBuiten", "C:\\buiten"), refusedOnWindows("RootOfDrive", "\\buiten"),
        refusedOnWindows("Unc", "\\\\srv\\s\\x"), refusedOnWindows("UncBuiten", "\\\\server\\share\\buiten"),
        refusedOnWindows("DevicePath", "\\\\?\\C:\\buiten"),
        refusedOnWindows("Colon", "a:b"), // on Windows an alternate data stream
        refusedOnWindows("Star", "x*"), refusedOnWindows("Question", "x?"), refusedOnWindows("QuestionWord", "wat?"),
        refusedOnWindows("Quote", "a\"b"), refusedOnWindows("Less", "a<b"), refusedOnWindows("Greater", "a>b"),
        refusedOnWindows("Pipe", "a|b"), refusedOnWindows("Con", "CON"), refusedOnWindows("ConLowerCase", "con"),
        refusedOnWindows("NulTxt", "nul.txt"), refusedOnWindows("NulWithSpaces", "nul .txt"),
        refusedOnWindows("AuxWithExtensions", "aux.tar.gz"), refusedOnWindows("Prn", "Prn"),
        refusedOnWindows("Com1", "COM1"), refusedOnWindows("Com9", "com9"),
        refusedOnWindows("ComSuperscript", "COM\xC2\xB9"), refusedOnWindows("Lpt1TrailingSpace", "LPT1 "),
        refusedOnWindows("ConsoleInput", "CONIN$"), refusedOnWindows("DeviceAsFolder", "sub\\com1"),
        refusedOnWindows("DotDotWithSpace", ".. \\buiten"), refusedOnWindows("ThreeDotsFolder", "...\\buiten"),
        // On POSIX a folder CON that is not there.
        TitleCase{{"DeviceAsMiddleFolder"}, "sub/CON/x", Outcome::NotSaved, Outcome::Refused},
        // Odd, and still titles; subfolder titles keep working.
        saved("Plain", "Boodschappen"), saved("Subfolder", "sub/x", "sub/x"), saved("Empty", ""),
        saved("DotsInside", "a..b"), saved("ThreeDots", "..."), saved("DotDotPrefix", "..a"),
        saved("DotDotSuffix", "a.."), saved("TrailingDot", "einde."), saved("Hidden", ".verborgen"),
        saved("CurrentFolder", "./x", "x"), saved("Spaces", "  twee spaties  "), saved("Blanks", "   "),
        saved("DeviceLike", "console"), saved("DeviceNameInside", "my con"), saved("Lpt", "lpt"),
        saved("Com10", "com10"), saved("Nulla", "nulla.txt"), saved("Tilde", "a~b"),
        saved("LongButFits", std::string(200, 'n')),
        // Next to the control characters, and not them.
        saved("NoBreakSpace", "a\xc2\xa0"
                              "b"),
        saved("Accented", "\xc3\xa9\xc2\xbf"), saved("RightToLeft", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\x8f"),
        saved("RightToLeftOverride", "\xe2\x80\xaetxt.exe"), saved("Combining", "e\xcc\x81\xcc\x81 caf\xc3\xa9"),
        saved("Emoji", "\xf0\x9f\x93\x9d notities \xf0\x9f\x87\xb3\xf0\x9f\x87\xb1"),
        // Bytes that are no UTF-8 (a lone 0x85 is not the control character
        // U+0085): POSIX names are bytes, Windows names are UTF-16 and take none.
        TitleCase{{"LoneC1Byte"},
                  "a\x85"
                  "b",
                  Outcome::Saved,
                  Outcome::NotSaved},
        TitleCase{{"NotUtf8"}, "caf\xe9", Outcome::Saved, Outcome::NotSaved},
        // A backslash: on POSIX part of the name, on Windows a folder that is not there.
        TitleCase{{"Backslash"}, "a\\b", Outcome::Saved, Outcome::NotSaved},
        TitleCase{{"BackslashSubfolder"}, "sub\\x", Outcome::Saved, Outcome::Saved},
        // Longer than any file system takes.
        TitleCase{{"VeryLong"}, std::string(300, 'n'), Outcome::NotSaved, Outcome::NotSaved}),
    CaseName());

// The data folder is made before the title is judged, as for any failed save.
using RefusedWrite = WorkFolder;

TEST_F(RefusedWrite, StillCreatesDataFolder)
{
    EXPECT_THROW(notestore::write(prefix, "../buiten", "tekst"), notestore::Error);
    EXPECT_TRUE(fs::is_directory("data"));
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"data"});
}

} // namespace
} // namespace storetest
