/*
 * Tests the folder helpers used by trace logging: JoinPath, EnsureDirectory for nested folders,
 * and DeleteFolder and DeleteFolderBelow for emptying and removing a tree. Each fixture test works
 * under its own TestFolder root and builds a tree with the file helpers. It then calls the
 * function under test and checks both the result and the last error it leaves. The cases set the
 * limits of the tree walk: read-only entries are removed, and an open file stays while its
 * siblings go. Nesting deeper than sixty-four folders is left in place, and links inside or on the
 * way to the tree are not followed into their targets.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "sdk/unique_handle.h"
#include "trace_logging/testing/test_folder.h"
#include "trace_logging/folder_tree.h"
#include "trace_logging/testing/unix_side.h"

namespace {

TEST(JoinPathTest, AddsExactlyOneSeparator)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* part;
        const wchar_t* joined;
    };
    // Leading separators of the part are dropped, whether forward or back and however many. The
    // path keeps its own trailing separator, or gets a backslash when it has none. An empty path
    // yields the bare part, and an empty part leaves the path ending in a separator.
    for (const Case& c : {Case{L"C:\\Product", L"Logs", L"C:\\Product\\Logs"},
                          Case{L"C:\\Product\\", L"Logs", L"C:\\Product\\Logs"},
                          Case{L"C:/Product/", L"Logs", L"C:/Product/Logs"},
                          Case{L"C:\\Product", L"\\\\/Logs", L"C:\\Product\\Logs"},
                          Case{L"", L"Logs", L"Logs"}, Case{L"", L"\\Logs", L"Logs"},
                          Case{L"C:\\Product", L"", L"C:\\Product\\"}})
        EXPECT_EQ(JoinPath(c.path, c.part), c.joined) << c.path << L" + " << c.part;
}

class FolderTreeTest : public ::testing::Test
{
protected:
    // Tests build their trees under this root by joining names with operator/.
    TestFolder root{L"folder_tree_files"};
};

TEST_F(FolderTreeTest, EnsureDirectoryCreatesMissingParents)
{
    const std::wstring deep = root / L"Logs\\ARK\\ETL";
    EXPECT_TRUE(EnsureDirectory(deep));
    EXPECT_TRUE(PathExists(deep));
    EXPECT_TRUE(EnsureDirectory(deep + L"\\")) << "an existing folder is fine";
}

TEST_F(FolderTreeTest, DeleteFolderRemovesTheTreeIncludingReadOnlyEntries)
{
    const std::wstring etl = root / L"ETL";
    EnsureDirectory(etl + L"\\sub\\deeper");
    for (const wchar_t* name : {L"a.etl", L"sub\\b.etl", L"sub\\deeper\\c.txt", L"readonly.etl"})
        WriteFile(etl + L"\\" + name);
    // Both a file and a nested folder are made read-only, so DeleteFolder has to succeed despite
    // the attribute on either kind of entry.
    ASSERT_TRUE(::SetFileAttributesW((etl + L"\\readonly.etl").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW((etl + L"\\sub\\deeper").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(DeleteFolder(etl));
    EXPECT_FALSE(PathExists(etl));
}

TEST_F(FolderTreeTest, FileInUseStaysAndEverythingElseGoes)
{
    const std::wstring etl = root / L"ETL";
    EnsureDirectory(etl + L"\\sub");
    for (const wchar_t* name : {L"a.txt", L"halvex.etl", L"z.txt", L"sub\\b.txt"})
        WriteFile(etl + L"\\" + name);
    // As a running trace session holds its file: others may read, nobody may delete.
    UniqueKernelHandle inUse(::CreateFileW((etl + L"\\halvex.etl").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    // The handle shares read access only, so any delete of halvex.etl is refused while inUse is
    // open.
    if (inUse.Get() == INVALID_HANDLE_VALUE)
        FAIL() << "cannot open " << inUse.Detach();

    // The failure is expected to come back as ERROR_DIR_NOT_EMPTY, which is the top folder's error
    // and not a sharing error. The checks below show the walk went on past the locked file and
    // removed every other entry, including the subfolder.
    EXPECT_FALSE(DeleteFolder(etl));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(PathExists(etl + L"\\halvex.etl"));
    for (const wchar_t* name : {L"a.txt", L"z.txt", L"sub"})
        EXPECT_FALSE(PathExists(etl + L"\\" + name)) << name;
}

// A hard link shares its attributes with every other name of the file: clearing read-only on
// the name inside would clear it on the file outside.
TEST_F(FolderTreeTest, ReadOnlyHardLinkToAFileOutsideLeavesItsAttributesAlone)
{
    const std::wstring outside = root / L"outside.txt";
    const std::wstring etl = root / L"ETL";
    WriteFile(outside, "precious");
    ASSERT_TRUE(::SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_READONLY));
    EnsureDirectory(etl);
    ASSERT_TRUE(::CreateHardLinkW((etl + L"\\shared.txt").c_str(), outside.c_str(), nullptr));

    // The outside file must keep its read-only bit and its contents whatever DeleteFolder returns.
    const bool removed = DeleteFolder(etl);
    EXPECT_EQ(::GetFileAttributesW(outside.c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReadFile(outside), "precious");
    // Removed where the system deletes read-only names as they are, else left and reported.
    EXPECT_EQ(removed, !PathExists(etl + L"\\shared.txt"));
    ::SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FolderTreeTest, WalksNoDeeperThanSixtyFourFoldersBelowTheFolder)
{
    const std::wstring etl = root / L"ETL";
    EnsureDirectory(etl);
    std::wstring path = etl;
    // ETL\d is level 1, and the deepest folder, holding deepest.etl, is level 65, one past the
    // sixty-four levels the walk enters.
    for (int level = 1; level <= 65; ++level)
        ASSERT_TRUE(::CreateDirectoryW((path += L"\\d").c_str(), nullptr)) << level;
    WriteFile(path + L"\\deepest.etl");
    WriteFile(etl + L"\\top.etl");

    EXPECT_FALSE(DeleteFolder(etl));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // top.etl is gone, so reaching the depth limit does not stop the rest of the walk; only what
    // lies beyond the limit stays.
    EXPECT_FALSE(PathExists(etl + L"\\top.etl"));
    EXPECT_TRUE(PathExists(path + L"\\deepest.etl")) << "the 65th folder down is not walked into";
}

TEST_F(FolderTreeTest, MissingFolderFailsWithTheLookupError)
{
    // A missing last component gives ERROR_FILE_NOT_FOUND, while a missing parent gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(DeleteFolder(root / L"missing"));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFolder(root / L"missing\\deeper"));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FolderTreeTest, AFileInPlaceOfTheFolderIsAnErrorAndStays)
{
    const std::wstring file = root / L"ETL";
    WriteFile(file);
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(DeleteFolder(file));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(PathExists(file));
}

// Links are made on the Linux side (CreateSymbolicLinkW is a stub in Wine); Win32 then shows a
// link to a folder as a folder with FILE_ATTRIBUTE_REPARSE_POINT.
class FolderLinkTest : public FolderTreeTest
{
protected:
    const std::wstring outside = root / L"outside";
    const std::wstring etl = root / L"ETL";

    // Builds the link targets, a non-empty folder with a subfolder and an empty folder, beside an
    // ETL folder holding its own file.
    void SetUp() override
    {
        EnsureDirectory(outside + L"\\full\\sub");
        EnsureDirectory(outside + L"\\empty");
        WriteFile(outside + L"\\full\\precious.txt");
        WriteFile(outside + L"\\full\\sub\\precious2.txt");
        EnsureDirectory(etl);
        WriteFile(etl + L"\\own.etl");
    }

    // Fails the test unless the link exists and Win32 reports it as a reparse point, so each test
    // starts from a link that is not seen as a plain folder.
    void MakeLink(const std::wstring& target, const std::wstring& link)
    {
        ASSERT_TRUE(MakeUnixSymlink(target, link));
        ASSERT_EQ(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
                  static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    }

    void ExpectTargetsUntouched()
    {
        EXPECT_TRUE(PathExists(outside + L"\\full\\precious.txt"));
        EXPECT_TRUE(PathExists(outside + L"\\full\\sub\\precious2.txt"));
        EXPECT_TRUE(PathExists(outside + L"\\empty"));
    }
};

TEST_F(FolderLinkTest, LinksInsideTheFolderAreNotFollowed)
{
    MakeLink(outside + L"\\full", etl + L"\\to_full");
    // Removing a link to an empty folder through Wine would remove the folder itself.
    MakeLink(outside + L"\\empty", etl + L"\\to_empty");
    // Wine shows a link to a file as a plain file, and deleting it deletes the file it leads to.
    ASSERT_TRUE(MakeUnixSymlink(outside + L"\\full\\precious.txt", etl + L"\\to_file.etl"));

    DeleteFolder(etl);
    ExpectTargetsUntouched();
    EXPECT_FALSE(PathExists(etl + L"\\own.etl"));
}

TEST_F(FolderLinkTest, ALinkOnTheWayDownStopsTheWalk)
{
    EnsureDirectory(outside + L"\\full\\ETL");
    WriteFile(outside + L"\\full\\ETL\\precious3.txt");
    MakeLink(outside + L"\\full", root / L"way");

    // The walk goes from root through way and then ETL; because way is a link, the call has to
    // fail before deleting anything under outside\full\ETL.
    EXPECT_FALSE(DeleteFolderBelow(root.Path(), {L"way", L"ETL"}));
    EXPECT_EQ(::GetLastError(), 4395u) << "ERROR_REPARSE_POINT_ENCOUNTERED";
    EXPECT_TRUE(PathExists(outside + L"\\full\\ETL\\precious3.txt"));
    ExpectTargetsUntouched();
}

TEST_F(FolderLinkTest, AFolderThatIsItselfALinkIsNotEmptied)
{
    const std::wstring linkedEtl = root / L"LinkedETL";
    MakeLink(outside + L"\\full", linkedEtl);

    // The result is left unchecked; the test only requires that the tree the link leads to stays
    // intact.
    DeleteFolder(linkedEtl);
    ExpectTargetsUntouched();
}

} // namespace
