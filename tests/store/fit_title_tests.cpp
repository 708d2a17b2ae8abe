// fitTitle: a copy's title (title + " (kopie)") always fits the file system's
// limit on a name, is shortened only in its last part, never inside a UTF-8
// sequence, and can be saved.
#include "workfolder.h"

#include <string_view>

namespace storetest {
namespace {

constexpr std::string_view kSuffix = " (kopie)";
constexpr std::size_t kNameMax = 255; // bytes, the common limit on Linux file systems

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text.append(piece);
    return text;
}

#ifndef _WIN32
// The bytes of the (valid UTF-8) character that starts at text[at].
std::size_t characterLength(std::string_view text, std::size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
#endif

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

struct FitCase : NamedCase {
    std::string folder; // "" or a subfolder of data with '/' at its end
    std::string lastPart;
    bool shortened;
};

class FitTitle : public WorkFolderWith<FitCase> { };

TEST_P(FitTitle, FitsAndCanBeSaved)
{
    const FitCase& c = GetParam();
    makeFolders("data/map");
    const std::string folder = native(c.folder);
    const std::string title = folder + c.lastPart;

    const std::string fitted = notestore::fitTitle(prefix, title, kSuffix);
    ASSERT_TRUE(fitted.ends_with(kSuffix)) << fitted;
    const std::string kept = fitted.substr(0, fitted.size() - kSuffix.size());
    ASSERT_TRUE(title.starts_with(kept)) << "not a start of the title";
    ASSERT_GE(kept.size(), folder.size()) << "only the last part may be shortened";
    EXPECT_EQ(kept.size() < title.size(), c.shortened);
    if (kept.size() < title.size()) {
        EXPECT_FALSE(isContinuationByte(title[kept.size()])) << "cut inside a UTF-8 sequence";
    }
    const std::size_t nameBytes = fitted.size() - folder.size() + 4; // + ".txt"
    EXPECT_LE(nameBytes, kNameMax);
#ifndef _WIN32
    // As long as it may be: one more character of the title would not fit.
    if (c.shortened) {
        EXPECT_GT(nameBytes + characterLength(title, kept.size()), kNameMax);
    }
#endif

    notestore::write(prefix, fitted, "de kopie");
    const std::vector<std::string> found = notestore::list(prefix);
    ASSERT_EQ(found, std::vector<std::string>{note(fitted)});
    EXPECT_EQ(notestore::displayName(found[0], prefix), fitted);
    EXPECT_EQ(notestore::read(prefix, fitted), "de kopie\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FitTitle,
    ::testing::Values(FitCase{{"ShortStaysWhole"}, "", "Boodschappen", false},
                      FitCase{{"LongAscii"}, "", std::string(300, 'n'), true},
                      FitCase{{"LongTwoByte"}, "", repeated("\xc3\xa9", 200), true},
                      FitCase{{"LongThreeByte"}, "", repeated("\xe6\x97\xa5", 120), true},
                      FitCase{{"LongFourByte"}, "", repeated("\xf0\x9f\x98\x80", 100), true},
                      FitCase{{"TwoByteAtOddOffset"}, "", "n" + repeated("\xc3\xa9", 150), true},
                      FitCase{{"ThreeByteAfterTwo"}, "", "nn" + repeated("\xe6\x97\xa5", 100), true},
                      FitCase{{"InSubfolder"}, "map/", std::string(300, 'm'), true}),
    CaseName());

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Posix, FitTitle,
                         ::testing::Values(
                             // 243 + " (kopie)" + ".txt" is exactly 255 bytes.
                             FitCase{{"ExactlyFits"}, "", std::string(243, 'n'), false},
                             FitCase{{"OneTooMany"}, "", std::string(244, 'n'), true},
                             // Bytes that are no UTF-8 count one by one.
                             FitCase{{"NotUtf8"}, "", repeated("\xe9", 300), true}),
                         CaseName());
#endif

using FitTitleNeed = WorkFolder;

// Without shortening, the copy's name is one the file system refuses.
TEST_F(FitTitleNeed, LongTitleWithSuffixIsRefused)
{
    const std::string title = std::string(250, 'n') + std::string(kSuffix);
    EXPECT_EQ(reasonOf([&] { notestore::write(prefix, title, "t"); }), notestore::Error::Reason::NameTooLong);
    EXPECT_NO_THROW(notestore::write(prefix, notestore::fitTitle(prefix, std::string(250, 'n'), kSuffix), "t"));
}

} // namespace
} // namespace storetest
