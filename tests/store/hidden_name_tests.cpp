// The list leaves out exactly the temporary files that are no notes: the
// store's own and the in-progress files of sync engines. Every other file,
// conflict copies included, stays listed.
#include "workfolder.h"

#include <algorithm>

namespace storetest {
namespace {

struct NameCase : NamedCase {
    const char* file; // under data/, '/' for the separator
    bool listed;
};

class ListedName : public WorkFolderWith<NameCase> { };

TEST_P(ListedName, HiddenOrKept)
{
    const NameCase& c = GetParam();
    makeFolders("data/map");
    writeBytes("data/" + std::string(c.file), "inhoud");
    writeBytes("data/gewoon.txt", "buur");

    const std::vector<std::string> found = notestore::list(prefix);
    const std::string entry = prefix + native(c.file);
    EXPECT_EQ(std::count(found.begin(), found.end(), entry), c.listed ? 1 : 0) << entry;
    EXPECT_EQ(std::count(found.begin(), found.end(), prefix + "gewoon.txt"), 1) << "a neighbour went missing";
    EXPECT_EQ(found.size(), c.listed ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ListedName,
    ::testing::Values(
        // The store's own: ".quillet-" + 16 lowercase hex digits + ".tmp", nothing else.
        NameCase{{"OwnTemporary"}, ".quillet-0123456789abcdef.tmp", false},
        NameCase{{"OwnTemporaryInSubfolder"}, "map/.quillet-fedcba9876543210.tmp", false},
        NameCase{{"OwnWithUpperCaseDigits"}, ".quillet-0123456789ABCDEF.tmp", true},
        NameCase{{"OwnWithFifteenDigits"}, ".quillet-0123456789abcde.tmp", true},
        NameCase{{"OwnWithSeventeenDigits"}, ".quillet-0123456789abcdef0.tmp", true},
        NameCase{{"OwnWithNonHexDigit"}, ".quillet-0123456789abcdeg.tmp", true},
        NameCase{{"OwnStartOtherEnd"}, ".quillet-0123456789abcdef.txt", true},
        NameCase{{"OwnWithoutDot"}, "quillet-0123456789abcdef.tmp", true},
        // Syncthing's files on their way.
        NameCase{{"SyncthingPosix"}, ".syncthing.groot.txt.tmp", false},
        NameCase{{"SyncthingWindows"}, "~syncthing~groot.txt.tmp", false},
        NameCase{{"SyncthingHashedName"}, ".syncthing.9f86d081884c7d659a2feaa0c55ad015.tmp", false},
        NameCase{{"SyncthingInSubfolder"}, "map/.syncthing.race-b3.txt.tmp", false},
        NameCase{{"SyncthingWithoutTmp"}, ".syncthing.groot.txt", true},
        NameCase{{"SyncthingPrefixOnly"}, ".syncthing.tmp", true},
        NameCase{{"SyncthingUpperCase"}, ".SYNCTHING.groot.txt.tmp", true},
        // The user's text, whatever its name.
        NameCase{{"ConflictCopy"}, "groot.sync-conflict-20240501-101500-ABCDEFG.txt", true},
        NameCase{{"PlainTmp"}, "boodschappen.tmp", true}, NameCase{{"HiddenNote"}, ".verborgen.txt", true},
        NameCase{{"NamedLikeTheEngine"}, "syncthing.txt", true}),
    CaseName());

using HiddenNames = WorkFolder;

// Only files are left out: a folder with such a name is searched like any other.
TEST_F(HiddenNames, FolderWithSuchANameIsSearched)
{
    makeFolders("data/.syncthing.map.tmp");
    makeFolders("data/.quillet-0123456789abcdef.tmp");
    writeBytes("data/.syncthing.map.tmp/a.txt", "a");
    writeBytes("data/.quillet-0123456789abcdef.tmp/b.txt", "b");
    EXPECT_EQ(sorted(notestore::list(prefix)), sorted({prefix + native(".syncthing.map.tmp/a.txt"),
                                                       prefix + native(".quillet-0123456789abcdef.tmp/b.txt")}));
}

} // namespace
} // namespace storetest
