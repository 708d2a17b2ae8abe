// displayName: the prefix removed once at the start, one ".txt" removed at the
// end; without regard to case on Windows only.
#include "workfolder.h"

namespace storetest {
namespace {

using notestore::displayName;

struct NameCase : NamedCase {
    const char* found;
    const char* expected;
};

// Written with '/', which stands for the platform's separator.
class DisplayName : public WorkFolderWith<NameCase> { };

TEST_P(DisplayName, OfFoundPath)
{
    EXPECT_EQ(displayName(native(GetParam().found), prefix), native(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Examples, DisplayName,
                         ::testing::Values(NameCase{{"Note"}, "data/Boodschappen.txt", "Boodschappen"},
                                           NameCase{{"Subfolder"}, "data/oud/Lijst.txt", "oud/Lijst"},
                                           NameCase{{"OtherExtension"}, "data/foto.jpg", "foto.jpg"},
                                           NameCase{{"NoExtension"}, "data/geen", "geen"},
                                           NameCase{{"OnlyOneTxtRemoved"}, "data/a.txt.txt", "a.txt"},
                                           NameCase{{"OnlyTxt"}, "data/.txt", ""},
                                           NameCase{{"TxtTwiceAlone"}, "data/.txt.txt", ".txt"},
                                           NameCase{{"TxtInTheMiddleStays"}, "data/x.txt.jpg", "x.txt.jpg"},
                                           NameCase{{"TxtWithoutDot"}, "data/txt", "txt"},
                                           NameCase{{"PrefixOnlyOnce"}, "data/data/x.txt", "data/x"},
                                           NameCase{{"TxtFolderStays"}, "data/x.txt/y.txt", "x.txt/y"},
                                           NameCase{{"PrefixOnlyAtStart"}, "xdata/a.txt", "xdata/a"},
                                           NameCase{{"WithoutPrefix"}, "elders/x.txt", "elders/x"},
                                           NameCase{{"PrefixAlone"}, "data/", ""},
                                           NameCase{{"ShorterThanPrefix"}, "dat", "dat"},
                                           NameCase{{"NonAscii"}, "data/Café 日本語.txt", "Café 日本語"}),
                         CaseName());

// Names as the platform compares them, written with its own separator.
class PlatformDisplayName : public WorkFolderWith<NameCase> { };

TEST_P(PlatformDisplayName, OfFoundPath)
{
    EXPECT_EQ(displayName(GetParam().found, prefix), GetParam().expected);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, PlatformDisplayName,
                         ::testing::Values(NameCase{{"PrefixAndTxtAnyCase"}, "data\\Data\\x.TXT", "Data\\x"},
                                           NameCase{{"UpperCasePrefix"}, "DATA\\x.Txt", "x"},
                                           NameCase{{"OneTxtAnyCase"}, "data\\a.TXT.txt", "a.TXT"},
                                           NameCase{{"ForwardSlashIsNotThePrefix"}, "data/x.txt", "data/x"}),
                         CaseName());
#else
INSTANTIATE_TEST_SUITE_P(Posix, PlatformDisplayName,
                         ::testing::Values(NameCase{{"TxtIsCaseSensitive"}, "data/x.TXT", "x.TXT"},
                                           NameCase{{"PrefixIsCaseSensitive"}, "DATA/x.txt", "DATA/x"},
                                           NameCase{{"BackslashIsNoSeparator"}, "data\\x.txt", "data\\x"}),
                         CaseName());
#endif

// The point of the rule: prefix + name + ".txt" opens the very file listed.
using DisplayNameRoundTrip = WorkFolder;

TEST_F(DisplayNameRoundTrip, NameOpensTheListedFile)
{
    makeFolders("data/Oud");
    writeBytes("data/a.txt.txt", "dubbel");
    writeBytes("data/Oud/Lijst.txt", "lijst");
#ifdef _WIN32
    writeBytes("data/Hoofd.TXT", "hoofd");
#endif
    const std::vector<std::string> found = notestore::list(prefix);
    ASSERT_FALSE(found.empty());
    for (const std::string& path : found) {
        const std::string name = displayName(path, prefix);
        EXPECT_EQ(notestore::read(prefix, name), readBytes(path) + "\r\n") << path;
    }
}

} // namespace
} // namespace storetest
