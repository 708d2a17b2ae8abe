// read: every line followed by CR LF, lines ending at CR LF, LF or CR; the
// text ends at the first byte 26.
#include "workfolder.h"

#include <system_error>

namespace storetest {
namespace {

using notestore::read;

struct ReadCase : NamedCase {
    std::string bytes;
    std::string text;
};

class Read : public WorkFolderWith<ReadCase> { };

TEST_P(Read, LinesEndInCrLf)
{
    makeFolders("data");
    writeBytes(note("x"), GetParam().bytes);
    EXPECT_EQ(read(prefix, "x"), GetParam().text);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, Read,
    ::testing::Values(ReadCase{{"EveryKindOfBreak"}, "a\rb\nc\r\n", "a\r\nb\r\nc\r\n"},
                      ReadCase{{"StopsAtSub"},
                               "abc\x1a"s
                               "def",
                               "abc\r\n"},
                      ReadCase{{"SubFirst"},
                               "\x1a"
                               "abc\r\n",
                               ""},
                      ReadCase{{"SubBetweenCrAndLf"}, "a\r\x1a\nb", "a\r\n"}, ReadCase{{"Empty"}, "", ""},
                      ReadCase{{"LastLineWithoutBreak"}, "abc", "abc\r\n"}, ReadCase{{"OnlyCrLf"}, "\r\n", "\r\n"},
                      ReadCase{{"LfThenCrAreTwoBreaks"}, "\n\r", "\r\n\r\n"},
                      ReadCase{{"EmptyLines"}, "a\n\n\r\rb", "a\r\n\r\n\r\n\r\nb\r\n"},
                      ReadCase{{"ByteOrderMarkKept"}, "\xEF\xBB\xBFhoi\r\n", "\xEF\xBB\xBFhoi\r\n"},
                      ReadCase{{"NulKept"}, "x\0y"s, "x\0y\r\n"s},
                      ReadCase{{"Utf8Unchanged"}, "Crème brûlée\n日本語", "Crème brûlée\r\n日本語\r\n"}),
    CaseName());

using ReadErrors = WorkFolder;

TEST_F(ReadErrors, MissingNoteNamesPathAndReason)
{
    makeFolders("data");
    try {
        read(prefix, "weg");
        FAIL() << "no error";
    } catch (const notestore::Error& error) {
        EXPECT_TRUE(namesPathAndReason(error, note("weg")));
#ifndef _WIN32
        EXPECT_NE(std::string(error.what()).find(std::generic_category().message(ENOENT)), std::string::npos)
            << error.what();
#endif
    }
}

TEST_F(ReadErrors, MissingDataFolder)
{
    EXPECT_THROW(read(prefix, "x"), notestore::Error);
}

// The title is the name without ".txt": "foto.jpg" means data/foto.jpg.txt.
TEST_F(ReadErrors, TitleGetsTxtAppended)
{
    makeFolders("data");
    writeBytes("data/foto.jpg", "beeld");
    EXPECT_THROW(read(prefix, "foto.jpg"), notestore::Error);
    writeBytes("data/foto.jpg.txt", "tekst");
    EXPECT_EQ(read(prefix, "foto.jpg"), "tekst\r\n");
}

TEST_F(ReadErrors, FolderIsNoNote)
{
    makeFolders("data/x.txt");
    try {
        read(prefix, "x");
        FAIL() << "no error";
    } catch (const notestore::Error& error) {
        EXPECT_TRUE(namesPathAndReason(error, note("x")));
    }
}

} // namespace
} // namespace storetest
