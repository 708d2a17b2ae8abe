// write: the text plus one CR LF (none when it already ends with a line
// break), through a temporary file renamed over the note; remove and exists.
#include "workfolder.h"

#include <functional>

#include "store/platform.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace storetest {
namespace {

using notestore::read;
using notestore::write;

using Write = WorkFolder;

TEST_F(Write, CreatesDataFolderAndWritesTextWithCrLf)
{
    write(prefix, "x", "hello");
    EXPECT_EQ(readBytes(note("x")), "hello\r\n");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"x.txt"}) << "no temporary file may stay behind";
}

TEST_F(Write, ReplacesTheWholeNote)
{
    write(prefix, "x", "een lange eerste tekst\r\nmet twee regels");
    write(prefix, "x", "kort");
    EXPECT_EQ(readBytes(note("x")), "kort\r\n");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"x.txt"});
}

TEST_F(Write, IntoExistingSubfolder)
{
    makeFolders("data/sub");
    write(prefix, "sub/x", "in de map");
    EXPECT_EQ(readBytes("data/sub/x.txt"), "in de map\r\n");
    EXPECT_EQ(notestore::list(prefix), std::vector<std::string>{prefix + native("sub/x.txt")});
#ifdef _WIN32
    write(prefix, "sub\\y", "ook");
    EXPECT_EQ(readBytes("data/sub/y.txt"), "ook\r\n");
    EXPECT_EQ(notestore::displayName("data\\sub\\y.txt", prefix), "sub\\y");
#endif
}

TEST_F(Write, MissingSubfolderFailsButDataFolderIsCreated)
{
    const std::vector<std::string> titles{"sub/x", "a/b/c"
#ifdef _WIN32
                                          ,
                                          "sub\\x"
#endif
    };
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        try {
            write(prefix, title, "tekst");
            ADD_FAILURE() << "no error";
        } catch (const notestore::Error& error) {
            EXPECT_TRUE(namesPathAndReason(error, note(title)));
#ifndef _WIN32
            EXPECT_NE(std::string(error.what()).find(std::generic_category().message(ENOENT)), std::string::npos)
                << error.what();
#endif
        }
        EXPECT_TRUE(fs::is_directory("data"));
        EXPECT_EQ(namesIn("data"), std::vector<std::string>{});
    }
}

// No line break is added to a text that already ends with one, so a loaded
// note saved unchanged keeps its bytes.
struct EndCase : NamedCase {
    const char* text;
    const char* bytes;
};

class WriteEnd : public WorkFolderWith<EndCase> { };

TEST_P(WriteEnd, OneBreakAtMost)
{
    write(prefix, "x", GetParam().text);
    const std::string written = readBytes(note("x"));
    EXPECT_EQ(written, GetParam().bytes);

    // The loaded text ends with its line break, so it is saved as it is,
    // and saving it again and again changes nothing.
    const std::string loaded = read(prefix, "x");
    write(prefix, "x", loaded);
    EXPECT_EQ(readBytes(note("x")), loaded);
    EXPECT_EQ(read(prefix, "x"), loaded);
    write(prefix, "x", read(prefix, "x"));
    EXPECT_EQ(readBytes(note("x")), loaded);
}

INSTANTIATE_TEST_SUITE_P(Texts, WriteEnd,
                         ::testing::Values(EndCase{{"NewNote"}, "melk", "melk\r\n"}, EndCase{{"Empty"}, "", "\r\n"},
                                           EndCase{{"EndsWithCrLf"}, "a\r\n", "a\r\n"},
                                           EndCase{{"EndsWithLf"}, "a\n", "a\n"}, EndCase{{"EndsWithCr"}, "a\r", "a\r"},
                                           EndCase{{"BreakInside"}, "a\r\nb", "a\r\nb\r\n"},
                                           EndCase{{"EmptyLastLine"}, "a\r\n\r\n", "a\r\n\r\n"},
                                           EndCase{{"ByteOrderMarkKept"}, "\xEF\xBB\xBFhoi", "\xEF\xBB\xBFhoi\r\n"}),
                         CaseName());

// Unicode titles survive write, list, display name and read.
struct TitleCase : NamedCase {
    const char* title;
};

class UnicodeTitle : public WorkFolderWith<TitleCase> { };

TEST_P(UnicodeTitle, RoundTrips)
{
    const std::string title = native(GetParam().title);
    if (title.find("mapje") != std::string::npos)
        makeFolders("data/mapje");
    write(prefix, title, "inhoud");

    const std::vector<std::string> found = notestore::list(prefix);
    ASSERT_EQ(found, std::vector<std::string>{note(title)});
    EXPECT_EQ(notestore::displayName(found[0], prefix), title);
    EXPECT_EQ(read(prefix, title), "inhoud\r\n");
    EXPECT_TRUE(notestore::exists(prefix, title));
    // The file system holds the very characters (not a code page's guess).
    const fs::path file = u8path(note(title));
    EXPECT_EQ(namesIn(utf8(file.parent_path())), std::vector<std::string>{utf8(file.filename())});
    EXPECT_TRUE(fs::is_regular_file(file));

    notestore::remove(prefix, title);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(notestore::exists(prefix, title));
}

INSTANTIATE_TEST_SUITE_P(Titles, UnicodeTitle,
                         ::testing::Values(TitleCase{{"Cafe"}, "Café"}, TitleCase{{"Japanese"}, "日本語"},
                                           TitleCase{{"Emoji"}, "boodschappen 🛒😀"},
                                           TitleCase{{"InSubfolder"}, "mapje/Crème brûlée Ω"}),
                         CaseName());

// Two saves of one note at once (two programs, or two windows) take turns
// through the note's temporary file: each is written whole, none fails, and
// the note ends as one of them, with no temporary file left.
TEST_F(Write, SavesOfOneNoteAtOnceTakeTurns)
{
    constexpr int savers = 4;
    constexpr int savesEach = 25;
    write(prefix, "samen", "begin");
    std::vector<std::string> texts;
    for (int saver = 0; saver < savers; ++saver)
        texts.push_back(std::string(64 * 1024, static_cast<char>('a' + saver)));
    std::vector<int> failures(savers, 0);
    {
        std::vector<std::jthread> threads;
        for (int saver = 0; saver < savers; ++saver)
            threads.emplace_back([&, saver] {
                for (int save = 0; save < savesEach; ++save) {
                    try {
                        write(prefix, "samen", texts[static_cast<std::size_t>(saver)]);
                    } catch (const notestore::Error&) {
                        ++failures[static_cast<std::size_t>(saver)];
                    }
                }
            });
    }
    EXPECT_EQ(failures, std::vector<int>(savers, 0));
    const std::string held = readBytes(note("samen"));
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [&](const std::string& text) { return held == text + "\r\n"; }),
              texts.end())
        << "the note holds no one save whole";
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"samen.txt"});
}

// A crash in the middle of a save leaves the note's temporary file, half
// written; the next save of that note takes it over.
TEST_F(Write, NextSaveTakesOverATemporaryFileLeftByACrash)
{
    write(prefix, "a", "eerste");
    const std::string leftOver = prefix + notestore::detail::temporaryNameFor(std::string_view("a.txt"));
    writeBytes(leftOver, "half geschr");
    EXPECT_EQ(notestore::list(prefix), std::vector<std::string>{note("a")}) << "the left-over file is listed";
    write(prefix, "a", "tweede");
    EXPECT_EQ(readBytes(note("a")), "tweede\r\n");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"a.txt"});
}

using RemoveAndExists = WorkFolder;

TEST_F(RemoveAndExists, RemoveDeletesOnlyTheNote)
{
    write(prefix, "x", "weg");
    write(prefix, "y", "blijft");
    ASSERT_TRUE(notestore::exists(prefix, "x"));
    notestore::remove(prefix, "x");
    EXPECT_FALSE(notestore::exists(prefix, "x"));
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"y.txt"});
}

TEST_F(RemoveAndExists, RemoveNeverReports)
{
    static_assert(noexcept(notestore::remove(std::string(), std::string())));
    notestore::remove(prefix, "nooit-geweest"); // no data folder at all
    makeFolders("data/map.txt");
    notestore::remove(prefix, "map"); // a folder is left alone
    EXPECT_TRUE(fs::is_directory("data/map.txt"));
    EXPECT_FALSE(notestore::exists(prefix, "nooit-geweest"));
}

#ifdef _WIN32
TEST_F(RemoveAndExists, NamesCompareWithoutCase)
{
    write(prefix, "Boodschappen", "melk");
    EXPECT_TRUE(notestore::exists(prefix, "BOODSCHAPPEN"));
    EXPECT_EQ(read(prefix, "boodschappen"), "melk\r\n");
    write(prefix, "boodschappen", "kaas");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{"Boodschappen.txt"}) << "the stored name keeps its case";
    EXPECT_EQ(readBytes(note("Boodschappen")), "kaas\r\n");
    notestore::remove(prefix, "BoodSchappen");
    EXPECT_EQ(namesIn("data"), std::vector<std::string>{});
}
#endif

#ifdef _WIN32
// Wine shows a host's link to a file as a plain file: data/link.txt -> echt.txt.
using WriteThroughHostLink = WorkFolder;

TEST_F(WriteThroughHostLink, LinkStaysAndTargetGetsText)
{
    const fs::path folder = hostLinkFolder("file-link");
    if (folder.empty())
        GTEST_SKIP() << "no folder with links made by a Wine host";
    fs::current_path(folder);
    // A text of its own each run, so an earlier run cannot make this pass.
    const std::string text = "nieuw " + std::to_string(std::random_device()());
    write(prefix, "link", text);
    EXPECT_EQ(readBytes("data/echt.txt"), text + "\r\n") << "the text did not reach the link's target";
    EXPECT_EQ(read(prefix, "link"), text + "\r\n");
    EXPECT_EQ(namesIn("data"), (std::vector<std::string>{"echt.txt", "link.txt"}));
}
#endif

#ifndef _WIN32
// --- permission bits and links (POSIX) ----------------------------------------

mode_t modeOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class KeepsMode : public WorkFolderWith<mode_t> { };

TEST_P(KeepsMode, OfReplacedNote)
{
    write(prefix, "x", "eerst");
    ASSERT_EQ(::chmod("data/x.txt", GetParam()), 0);
    write(prefix, "x", "daarna");
    EXPECT_EQ(modeOf("data/x.txt"), GetParam());
    EXPECT_EQ(readBytes("data/x.txt"), "daarna\r\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepsMode, ::testing::Values(0600, 0640, 0604, 0660, 0700, 0755, 0666),
                         [](const auto& info) {
                             return "Mode" + std::to_string(info.param / 64) + std::to_string(info.param / 8 % 8) +
                                    std::to_string(info.param % 8);
                         });

class Umask {
public:
    explicit Umask(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

struct NewModeCase : NamedCase {
    mode_t umask;
    mode_t mode;
};

class NewNoteMode : public WorkFolderWith<NewModeCase> { };

TEST_P(NewNoteMode, FollowsUmask)
{
    makeFolders("data");
    const Umask mask(GetParam().umask);
    write(prefix, "x", "nieuw");
    EXPECT_EQ(modeOf("data/x.txt"), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Masks, NewNoteMode,
                         ::testing::Values(NewModeCase{{"Umask022"}, 022, 0644}, NewModeCase{{"Umask077"}, 077, 0600},
                                           NewModeCase{{"Umask002"}, 002, 0664}),
                         CaseName());

// A note that is a symbolic link stays one: the text goes to the link's target.
struct LinkCase : NamedCase {
    const char* linkTarget; // what data/link.txt points to
    const char* file; // the file that receives the text (relative to the working folder)
    const char* middle; // a second link on the way, or nullptr
    const char* middleTarget;
};

class WriteThroughLink : public WorkFolderWith<LinkCase> { };

TEST_P(WriteThroughLink, LinkStaysAndTargetGetsText)
{
    const LinkCase& c = GetParam();
    makeFolders("data/sub");
    makeFolders("elders");
    std::string target = c.linkTarget;
    if (target.rfind("<abs>", 0) == 0)
        target = absolute(target.substr(5));
    const bool existed = std::string(c.file) != "data/nieuw.txt";
    if (existed) {
        writeBytes(c.file, "oud\r\n");
        ASSERT_EQ(::chmod(c.file, 0640), 0);
    }
    if (c.middle)
        fs::create_symlink(c.middleTarget, c.middle);
    fs::create_symlink(target, "data/link.txt");

    write(prefix, "link", "nieuw");

    EXPECT_TRUE(fs::is_symlink("data/link.txt"));
    EXPECT_EQ(fs::read_symlink("data/link.txt"), fs::path(target));
    if (c.middle) {
        EXPECT_TRUE(fs::is_symlink(c.middle));
    }
    EXPECT_EQ(readBytes(c.file), "nieuw\r\n");
    if (existed) {
        EXPECT_EQ(modeOf(c.file), 0640u);
    }
    EXPECT_EQ(read(prefix, "link"), "nieuw\r\n");
    const std::string folder = utf8(fs::path(c.file).parent_path());
    for (const std::string& name : namesIn(folder))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "temporary file left: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Links, WriteThroughLink,
    ::testing::Values(LinkCase{{"Relative"}, "echt.txt", "data/echt.txt", nullptr, nullptr},
                      LinkCase{{"IntoSubfolder"}, "sub/echt.txt", "data/sub/echt.txt", nullptr, nullptr},
                      LinkCase{{"Chain"}, "midden.txt", "data/sub/echt.txt", "data/midden.txt", "sub/echt.txt"},
                      LinkCase{{"Absolute"}, "<abs>elders/echt.txt", "elders/echt.txt", nullptr, nullptr},
                      LinkCase{{"Dangling"}, "nieuw.txt", "data/nieuw.txt", nullptr, nullptr}),
    CaseName());
#endif

// The data folder made on request (the notes' folder opened before any note
// exists): there afterwards, or an error that says why.
struct DataFolderCase : NamedCase {
    std::function<void()> arrange;
    bool made;
};

class DataFolder : public WorkFolderWith<DataFolderCase> { };

TEST_P(DataFolder, IsMadeOrTheReasonGiven)
{
    GetParam().arrange();
    if (GetParam().made) {
        EXPECT_NO_THROW(notestore::makeDataFolder(prefix));
        EXPECT_TRUE(fs::is_directory("data"));
        return;
    }
    EXPECT_EQ(reasonOf([&] { notestore::makeDataFolder(prefix); }), notestore::Error::Reason::AlreadyExists);
    EXPECT_EQ(readBytes("data"), "geen map") << "the file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, DataFolder,
    ::testing::Values(DataFolderCase{{"Missing"}, [] {}, true},
                      DataFolderCase{{"There"}, [] { makeFolders("data/map"); }, true},
                      DataFolderCase{{"AFileHasItsName"}, [] { writeBytes("data", "geen map"); }, false}),
    CaseName());

} // namespace
} // namespace storetest
