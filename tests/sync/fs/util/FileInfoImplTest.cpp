/*
 * Checks how file metadata is read from Windows or Wine: existence, size, times, identity, on-disk
 * path and named streams. Most tests build real items in a scratch folder, read them through
 * FileInfoImpl, and compare the result with known values or with what the platform reports through
 * a handle. The stream parser is fed records assembled in memory instead, so broken chains can be
 * tried that no file system would return. Where the platform cannot show a behaviour, a test
 * checks the failure it can see, if there is one, and then skips.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sync/fs/util/FileInfoImpl.h"
#include "tests/support/HandleProbes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WineUnix.h"

namespace {

// GoogleTest makes a new fixture object for each test, so every test starts with its own scratch
// member and no files of another test in it.
class FileInfoImplTest : public ::testing::Test {
 protected:
  // A file of the given content whose creation, access and write times are
  // the given Unix seconds.
  std::wstring MakeFile(const std::wstring& name, const std::string& content, int64_t created,
                        int64_t accessed, int64_t written) {
    const std::wstring path = scratch / name;
    EXPECT_TRUE(ScratchFolder::WriteBytes(path, content));
    // The times are set after the content is written, since a later write would move the write
    // time again. Changing times needs only FILE_WRITE_ATTRIBUTES; share mode 7 is read, write and
    // delete together.
    HANDLE file =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME c = UnixTimeToFileTime(created);
    FILETIME a = UnixTimeToFileTime(accessed);
    FILETIME w = UnixTimeToFileTime(written);
    EXPECT_TRUE(SetFileTime(file, &c, &a, &w));
    CloseHandle(file);
    return path;
  }

  // The platform's own answer, used as the expected value where a test cannot know it beforehand.
  // Access 0 is enough to query metadata, and FILE_FLAG_BACKUP_SEMANTICS lets the same call open
  // folders. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value; after a failure the structure is still zeroed.
  static BY_HANDLE_FILE_INFORMATION ByHandle(const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION information = {};
    HANDLE file = CreateFileW(path.c_str(), 0, 7, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetFileInformationByHandle(file, &information));
    CloseHandle(file);
    return information;
  }

  ScratchFolder scratch;
};

TEST_F(FileInfoImplTest, SnapshotOfAFile) {
  // Three different times, so that a getter which takes the wrong field shows: access is 20 s and
  // write 10 s after creation.
  const std::wstring path = MakeFile(L"file.txt", "12345", 1000000000, 1000000020, 1000000010);
  std::shared_ptr<FileInfoImpl> info = ReadFileInfo(path);
  EXPECT_EQ(info->error, 0);
  EXPECT_TRUE(info->Exists());
  EXPECT_TRUE(info->IsFile());
  EXPECT_FALSE(info->IsDirectory());
  EXPECT_FALSE(info->IsReparsePoint());
  EXPECT_EQ(info->GetSize(), 5u);
  // Wine keeps no creation time of its own: compare with what it reports.
  const BY_HANDLE_FILE_INFORMATION platform = ByHandle(path);
  EXPECT_EQ(info->creationTime.dwLowDateTime, platform.ftCreationTime.dwLowDateTime);
  EXPECT_EQ(info->creationTime.dwHighDateTime, platform.ftCreationTime.dwHighDateTime);
  EXPECT_EQ(info->GetAccessTime(), 1000000020u);
  EXPECT_EQ(info->GetModificationTime(), 1000000010u);
  // The directory entry alone: no identity, but a serial of 0 is no failure.
  EXPECT_EQ(info->GetVolumeSerial(), 0);
  EXPECT_EQ(info->linkCount, 0u);
  EXPECT_EQ(info->GetFileID().ToWString(), L"0:0");
  EXPECT_TRUE(info->onDiskPath.empty());
}

TEST_F(FileInfoImplTest, SnapshotOfAFolder) {
  const std::wstring folder = scratch / L"Folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::shared_ptr<FileInfoImpl> info = ReadFileInfo(folder);
  EXPECT_EQ(info->error, 0);
  EXPECT_TRUE(info->IsDirectory());
  EXPECT_FALSE(info->IsFile());
  EXPECT_TRUE(info->Exists());
}

TEST_F(FileInfoImplTest, MissingItems) {
  struct Case {
    std::wstring path;
    int32_t error;
  };
  // The two codes differ by what is missing: the last name in an existing folder gives "file not
  // found", a missing parent folder gives "path not found".
  const Case cases[] = {
      {scratch / L"missing.txt", ERROR_FILE_NOT_FOUND},
      {scratch / L"no\\such\\file.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    std::shared_ptr<FileInfoImpl> info = ReadFileInfo(c.path);
    EXPECT_EQ(info->error, c.error);
    EXPECT_FALSE(info->Exists());
    EXPECT_FALSE(info->IsFile());
    EXPECT_FALSE(info->IsDirectory());
    EXPECT_EQ(info->GetSize(), 0u);
    EXPECT_EQ(info->GetModificationTime(), 0u);
    // -1 marks a failed read. A successful read without identity gives 0 instead, as
    // SnapshotOfAFile expects, so callers can tell the two apart.
    EXPECT_EQ(info->GetVolumeSerial(), -1);
  }
}

// The stored name must match exactly; a name the lookup matched some other
// way counts as missing, while the item's values are still there.
TEST_F(FileInfoImplTest, ExactNameRejectsOtherSpellings) {
  MakeFile(L"Report.txt", "abc", 1000000000, 1000000000, 1000000000);
  ASSERT_TRUE(CreateDirectoryW((scratch / L"Folder").c_str(), nullptr));
  // The first two names differ only in case. The last two are patterns: a directory search takes ?
  // and * as wildcards, so both find Report.txt. The size of 3 below proves that the lookup hit
  // the item and that only the name comparison turned it down.
  for (const wchar_t* name : {L"report.txt", L"REPORT.TXT", L"Rep?rt.txt", L"Rep*"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<FileInfoImpl> info = ReadFileInfo(scratch / name);
    EXPECT_EQ(info->error, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(info->Exists());
    EXPECT_FALSE(info->IsFile());
    EXPECT_EQ(info->GetSize(), 3u);
    EXPECT_EQ(info->GetModificationTime(), 1000000000u);
  }
  // IsDirectory goes by the attributes alone, whatever the error, while IsFile above is false once
  // an error is set. A wrongly spelt folder is therefore a directory that does not exist.
  std::shared_ptr<FileInfoImpl> folder = ReadFileInfo(scratch / L"folder");
  EXPECT_TRUE(folder->IsDirectory()) << "from the attributes as read";
  EXPECT_FALSE(folder->Exists());

  FileInfoImpl without(scratch / L"report.txt");
  EXPECT_TRUE(without.Read(0)) << "without the check any spelling the lookup accepts is found";
  EXPECT_TRUE(without.IsFile());
}

TEST_F(FileInfoImplTest, IdentityOpensTheItem) {
  const std::wstring path = MakeFile(L"file.txt", "12345", 1000000000, 1000000000, 1000000000);
  const BY_HANDLE_FILE_INFORMATION expected = ByHandle(path);
  FileInfoImpl info(path);
  // With Identity the item itself is opened, which is where the serial, link count and file index
  // come from; the directory entry gave zeros for them in SnapshotOfAFile.
  ASSERT_TRUE(info.Read(FileInfoFlags::Identity | FileInfoFlags::ExactName));
  EXPECT_EQ(info.GetVolumeSerial(), static_cast<int64_t>(expected.dwVolumeSerialNumber));
  EXPECT_EQ(info.linkCount, 1u);
  EXPECT_EQ(info.fileIndexHigh, expected.nFileIndexHigh);
  EXPECT_EQ(info.fileIndexLow, expected.nFileIndexLow);
  const SyncFileInfo::FileID id = info.GetFileID();
  EXPECT_EQ(id.high, expected.nFileIndexHigh);
  EXPECT_EQ(id.low, expected.nFileIndexLow);
  EXPECT_EQ(info.GetSize(), 5u);
  EXPECT_EQ(info.GetModificationTime(), 1000000000u);
  EXPECT_TRUE(info.onDiskPath.empty()) << "only asked for with OnDiskPath";

  // The name check also holds when identity is asked for: the wrong case fails the read, and the
  // serial reports the failure as -1.
  FileInfoImpl otherCase(scratch / L"FILE.TXT");
  EXPECT_FALSE(otherCase.Read(FileInfoFlags::Identity | FileInfoFlags::ExactName));
  EXPECT_EQ(otherCase.error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(otherCase.GetVolumeSerial(), -1);
}

TEST_F(FileInfoImplTest, OnDiskPathIsTheFinalPath) {
  const std::wstring path = MakeFile(L"file.txt", "x", 1000000000, 1000000000, 1000000000);
  FileInfoImpl info(path);
  ASSERT_TRUE(info.Read(FileInfoFlags::OnDiskPath));
  EXPECT_EQ(info.onDiskPath.substr(0, 4), L"\\\\?\\");
  EXPECT_EQ(info.onDiskPath.size(), path.size() + 4);
  EXPECT_EQ(_wcsicmp(info.onDiskPath.c_str() + 4, path.c_str()), 0);
}

// An item that exists but cannot be read (access denied, sharing
// violation) exists; only the not-found codes say otherwise.
// A folder whose listing is refused (5) but whose items can be opened: the
// snapshot falls back to opening the item. Wine refuses the listing only to
// a user without read permission on the Unix folder, which root always has:
// the case runs in FileInfoImplUnprivilegedTest.
class ListingDeniedTest : public FileInfoImplTest {
 protected:
  void SetUp() override {
    folder_ = scratch / L"unlisted";
    file_ = folder_ + L"\\item.txt";
    // The file has to be made before the permission is taken. Mode 0300 leaves write and search
    // permission but no read: items can be opened by name, yet the folder cannot be listed.
    ASSERT_TRUE(ScratchFolder::WriteBytes(file_, "seven b"));
    if (!Chmod(L"0300")) GTEST_SKIP() << "no Unix side to take the folder's read permission";
    // The permission is taken by now: a listing that still works is this
    // process's privilege.
    WIN32_FIND_DATAW found;
    // Tries a listing directly to learn whether the refusal takes effect for this process. Only
    // "access denied" lets the test body run; another error fails the set-up, and a listing that
    // works leads to the skip below.
    HANDLE find =
        FindFirstFileExW(file_.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      return;
    }
    FindClose(find);
    Chmod(L"0700");
    GTEST_SKIP() << "this process lists the folder anyway (root under Wine)";
  }
  // GoogleTest calls TearDown even after a skip or failure in SetUp, so the folder gets its read
  // permission back on those paths too. Outside Wine this does nothing.
  void TearDown() override { Chmod(L"0700"); }

  // False without starting a command when there is no Unix name, which is the case outside Wine.
  // Otherwise it runs, for example, chmod 0300 '/path/unlisted' and returns whether that exited
  // with 0. The quotes keep a name with spaces in one piece.
  bool Chmod(const wchar_t* mode) {
    const std::wstring unixName = wineunix::UnixName(folder_);
    return !unixName.empty() &&
           wineunix::RunUnix(std::wstring(L"chmod ") + mode + L" " + wineunix::ShellWord(unixName));
  }

  std::wstring folder_;
  std::wstring file_;
};

TEST_F(ListingDeniedTest, SnapshotOpensTheItemInstead) {
  FileInfoImpl info(file_);
  // No flag asks for identity here, so the index and link count checked below can only come from
  // the fallback that opens the item.
  EXPECT_TRUE(info.Read(0));
  EXPECT_EQ(info.error, 0);
  EXPECT_TRUE(info.IsFile());
  EXPECT_EQ(info.GetSize(), 7u);
  // Only the open item gives these.
  const BY_HANDLE_FILE_INFORMATION expected = ByHandle(file_);
  EXPECT_EQ(info.fileIndexLow, expected.nFileIndexLow);
  EXPECT_EQ(info.linkCount, expected.nNumberOfLinks);
}

TEST(FileInfoImplExists, OnlyNotFoundCodesMeanMissing) {
  struct Case {
    int32_t error;
    bool exists;
  };
  const Case cases[] = {{0, true},
                        {ERROR_FILE_NOT_FOUND, false},
                        {ERROR_PATH_NOT_FOUND, false},
                        {ERROR_INVALID_NAME, false},
                        {ERROR_ACCESS_DENIED, true},
                        {ERROR_SHARING_VIOLATION, true}};
  for (const Case& c : cases) {
    FileInfoImpl info(L"C:\\x");
    // Nothing is read from disk: the error is put in by hand, so the test shows how the getters
    // depend on that field alone. IsFile needs error 0, while Exists stays true for codes that
    // only say the item could not be reached.
    info.error = c.error;
    EXPECT_EQ(info.Exists(), c.exists) << c.error;
    EXPECT_EQ(info.IsFile(), c.error == 0) << c.error;
    EXPECT_EQ(info.GetVolumeSerial(), c.error == 0 ? 0 : -1) << c.error;
  }
}

TEST_F(FileInfoImplTest, DriveIsOpenedAsItsRoot) {
  // Windows itself takes a bare C: as the current folder of that drive, and \\?\C: as the volume
  // rather than its root folder. Both spellings must still give a directory, and the link count
  // shows that it was really opened.
  for (const wchar_t* drive : {L"C:", L"\\\\?\\C:"}) {
    SCOPED_TRACE(drive);
    FileInfoImpl info(drive);
    ASSERT_TRUE(info.Read(FileInfoFlags::Identity));
    EXPECT_TRUE(info.IsDirectory());
    EXPECT_NE(info.linkCount, 0u);
  }
}

// A relative single name is opened as it is, not as the root of the
// current drive.
TEST_F(FileInfoImplTest, RelativeSingleNameIsNotTakenForADrive) {
  // The current folder belongs to the whole process, so the old one is remembered here and set
  // again at the end. Later tests would otherwise run in this scratch folder, and Windows does not
  // remove a folder that is still a current one.
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.path().c_str()));
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"foo", "abc"));

  FileInfoImpl present(L"foo");
  EXPECT_TRUE(present.Read(FileInfoFlags::Identity));
  EXPECT_TRUE(present.IsFile());
  EXPECT_EQ(present.GetSize(), 3u);

  FileInfoImpl missing(L"bar");
  EXPECT_FALSE(missing.Read(FileInfoFlags::Identity));
  EXPECT_EQ(missing.error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(missing.IsDirectory());
  SetCurrentDirectoryW(previous);
}

TEST_F(FileInfoImplTest, TimesOutsideTheUnixRangeAreZero) {
  // An untouched FILETIME is zero, which means the year 1601. That lies before the Unix epoch, so
  // the getter gives 0 rather than a negative time.
  FileInfoImpl never(scratch / L"unread");
  EXPECT_EQ(never.GetModificationTime(), 0u) << "a FILETIME never read";
  FileInfoImpl empty(L"");
  // An empty path counts as a failure even without a read. An unread object with a real path and
  // error 0 gives a serial of 0, as the table in OnlyNotFoundCodesMeanMissing shows.
  EXPECT_EQ(empty.GetVolumeSerial(), -1);

  FileInfoImpl before(scratch / L"x");
  // One day before 1970, then 4294967296 s, one more than 32 bits hold, then the epoch itself. All
  // three give 0, so a result of 0 does not tell the epoch from a time out of range.
  before.lastWriteTime = UnixTimeToFileTime(-86400);
  before.creationTime = UnixTimeToFileTime(0x100000000LL);
  before.lastAccessTime = UnixTimeToFileTime(0);
  EXPECT_EQ(before.GetModificationTime(), 0u);
  EXPECT_EQ(before.GetCreationTime(), 0u);
  EXPECT_EQ(before.GetAccessTime(), 0u);
}

TEST_F(FileInfoImplTest, EmptyTextIsOneSharedText) {
  FileInfoImpl a(L"a");
  FileInfoImpl b(L"b");
  // The addresses are compared, not the contents: two objects must hand out a reference to the
  // same string.
  EXPECT_EQ(&a.EmptyText(), &b.EmptyText());
  EXPECT_TRUE(a.EmptyText().empty());
}

TEST(GetPathOnDiskByHandleTest, RootLosesItsBackslash) {
  HANDLE root =
      CreateFileW(L"C:\\", 0, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(root, INVALID_HANDLE_VALUE);
  // The platform's final path of a drive root ends in a backslash, which is dropped here. An
  // invalid handle gives an empty text instead of an error.
  EXPECT_EQ(GetPathOnDiskByHandle(root), L"\\\\?\\C:");
  CloseHandle(root);
  EXPECT_EQ(GetPathOnDiskByHandle(INVALID_HANDLE_VALUE), L"");
}

// A final path longer than the first buffer of 260 characters.
TEST(GetPathOnDiskByHandleTest, LongPathIsReadWhole) {
  ScratchFolder scratch;
  std::wstring folder = L"\\\\?\\" + scratch.path();
  for (int level = 0; level < 4; ++level) {
    folder += L"\\" + std::wstring(90, static_cast<wchar_t>(L'a' + level));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  HANDLE handle = CreateFileW(folder.c_str(), 0, 7, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const std::wstring onDisk = GetPathOnDiskByHandle(handle);
  std::wstring platform(4096, L'\0');
  // The same question put to the platform with ample room, to tell a platform that cannot answer
  // from a reader that cuts the path.
  const DWORD platformLength = GetFinalPathNameByHandleW(handle, &platform[0], 4096, 0);
  // Read before any other call, as CloseHandle and RemoveDirectoryW may change the last error. The
  // handle is closed before the removal because an open one can keep the folder in place.
  const DWORD platformError = GetLastError();
  CloseHandle(handle);
  // The folders are beyond MAX_PATH: removed through the long form.
  std::wstring remove = folder;
  for (int level = 0; level < 4; ++level) {
    RemoveDirectoryW(remove.c_str());
    // Cuts off one backslash and 90 letters, which leaves the parent. The deepest folder goes
    // first, since RemoveDirectoryW removes only empty ones.
    remove.resize(remove.size() - 91);
  }
  if (platformLength == 0) {
    EXPECT_EQ(onDisk, L"");
    GTEST_SKIP() << "the platform gives no final path longer than MAX_PATH (Wine 8 answers "
                    "error "
                 << platformError << "), so the second, larger buffer is not shown";
  }
  ASSERT_GT(onDisk.size(), 360u);
  EXPECT_EQ(_wcsicmp(onDisk.c_str(), folder.c_str()), 0);
}

TEST(TrimRightTest, DropsTrailingCharactersOfTheSet) {
  // The second argument is a set of characters, not a suffix. Trimming stops at the first
  // character from the right outside the set, so inner backslashes stay, and a text made only of
  // such characters becomes empty.
  EXPECT_EQ(TrimRight(L"\\\\?\\C:\\dir\\\\", L"\\"), L"\\\\?\\C:\\dir");
  EXPECT_EQ(TrimRight(L"abc", L"\\"), L"abc");
  EXPECT_EQ(TrimRight(L"\\\\", L"\\"), L"");
  EXPECT_EQ(TrimRight(L"a b/\\ ", L" \\/"), L"a b");
  EXPECT_EQ(TrimRight(L"", L"\\"), L"");
}

// FILE_STREAM_INFORMATION records built by hand.
class StreamRecords {
 public:
  // Appends a record; next is its NextEntryOffset, kAligned for the usual
  // 8-aligned chaining, 0 for the last.
  static constexpr uint32_t kAligned = 0xFFFFFFFF;
  // Lays out one record: next offset at byte 0, name length in bytes at 4, stream size at 8, name
  // at 24; bytes 16 to 23 stay zero. Passing next or nameBytes writes a false value into the
  // header while the real name is still stored whole.
  StreamRecords& Add(const std::wstring& name, uint64_t size, uint32_t next = kAligned,
                     int32_t nameBytes = -1) {
    const size_t start = bytes_.size();
    const uint32_t length =
        nameBytes >= 0 ? static_cast<uint32_t>(nameBytes) : static_cast<uint32_t>(name.size() * 2);
    size_t recordSize = 24 + name.size() * 2;
    // Rounds up to a multiple of 8. For ::$DATA, 24 + 14 = 38 bytes become 40; for :a:$DATA, 24 +
    // 16 is 40 already.
    size_t aligned = (recordSize + 7) & ~size_t(7);
    bytes_.resize(start + aligned, 0);
    uint32_t nextOffset = next == kAligned ? static_cast<uint32_t>(aligned) : next;
    std::memcpy(&bytes_[start], &nextOffset, 4);
    std::memcpy(&bytes_[start + 4], &length, 4);
    std::memcpy(&bytes_[start + 8], &size, 8);
    std::memcpy(&bytes_[start + 24], name.data(), name.size() * 2);
    last_ = start;
    return *this;
  }
  // Ends the chain at the last record.
  StreamRecords& End() {
    // Zeroes the next offset of the record added last, which marks the end of the chain. It needs
    // at least one Add before it; without End, that offset points just past the bytes.
    std::memset(&bytes_[last_], 0, 4);
    return *this;
  }
  const void* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  size_t last_ = 0;
};

TEST(ParseStreamInformationTest, ListsNamedStreamsWithData) {
  StreamRecords records;
  records.Add(L"::$DATA", 10)
      .Add(L":x:$DATA", 5)
      .Add(L":empty:$DATA", 0)
      .Add(L"", 9)
      .Add(L":com.talvero.Vove:$DATA", 42)
      .Add(L":odd", 3)
      .End();
  // An entry already in the list must survive, since the parser appends. Of the six records only
  // two are listed: the unnamed main stream, the empty stream, the record without a name and the
  // one lacking the :$DATA ending are passed over.
  std::vector<StreamInfo> streams = {{L"kept", 1}};
  ASSERT_TRUE(ParseStreamInformation(records.data(), records.size(), &streams));
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].name, L"kept");
  EXPECT_EQ(streams[1].name, L"x");
  EXPECT_EQ(streams[1].size, 5u);
  EXPECT_EQ(streams[2].name, L"com.talvero.Vove");
  EXPECT_EQ(streams[2].size, 42u);
}

TEST(ParseStreamInformationTest, LongestNameIsHandled) {
  const std::wstring name(255, L'n');
  StreamRecords records;
  // With its colons and type the name has 262 characters, or 524 bytes, so a buffer sized for 255
  // characters would be too small for it.
  records.Add(L":" + name + L":$DATA", 1).End();
  std::vector<StreamInfo> streams;
  ASSERT_TRUE(ParseStreamInformation(records.data(), records.size(), &streams));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].name, name);
}

TEST(ParseStreamInformationTest, NoBytesIsAnEmptyList) {
  std::vector<StreamInfo> streams;
  // A null pointer is accepted together with a count of 0, and that is a success with no streams,
  // not a refusal.
  EXPECT_TRUE(ParseStreamInformation(nullptr, 0, &streams));
  EXPECT_TRUE(streams.empty());
}

// Every record must lie inside the bytes the query returned; a bad one
// fails the whole answer and lists nothing.
TEST(ParseStreamInformationTest, RefusesRecordsOutsideTheBytes) {
  struct Case {
    const char* what;
    StreamRecords records;
    size_t bytes;  // 0: all of them
  };
  std::vector<Case> cases;
  {
    Case c{"header cut short", {}, 0};
    c.records.Add(L":a:$DATA", 1).End();
    // Less than the 24 bytes in front of the name, so even the fixed fields are incomplete.
    c.bytes = 20;
    cases.push_back(c);
  }
  {
    Case c{"name longer than the bytes", {}, 0};
    c.records.Add(L":a:$DATA", 1, 0, 4000);
    cases.push_back(c);
  }
  {
    Case c{"name cut by the returned count", {}, 0};
    c.records.Add(L":abcdef:$DATA", 1).End();
    // The header is whole, but only 10 of the name's 26 bytes are inside the count.
    c.bytes = 24 + 10;
    cases.push_back(c);
  }
  {
    Case c{"odd name length", {}, 0};
    // 15 bytes would fit into the 16 stored, so only the odd length, half a wide character, can be
    // the reason to refuse.
    c.records.Add(L":a:$DATA", 1, 0, 15);
    cases.push_back(c);
  }
  {
    Case c{"next record beyond the bytes", {}, 0};
    c.records.Add(L":a:$DATA", 1, 4096);
    cases.push_back(c);
  }
  {
    Case c{"next record at the very end", {}, 0};
    // Without End the next offset is 40, exactly the size of the data: the chain promises a second
    // record of which no byte exists.
    c.records.Add(L":a:$DATA", 1);
    cases.push_back(c);
  }
  {
    Case c{"next offset inside its own header", {}, 0};
    // An offset of 8 would make the parser read the first record's size field as a new header. The
    // second record is well formed, so the refusal must come from the offset.
    c.records.Add(L":a:$DATA", 1, 8).Add(L":b:$DATA", 1).End();
    cases.push_back(c);
  }
  {
    Case c{"second record cut", {}, 0};
    c.records.Add(L":a:$DATA", 1).Add(L":b:$DATA", 1).End();
    // The first record takes 40 bytes and the second keeps its 24-byte header but none of its
    // name. The first one is valid, yet it must not be listed either.
    c.bytes = 40 + 24;
    cases.push_back(c);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t bytes = c.bytes ? c.bytes : c.records.size();
    std::vector<StreamInfo> streams = {{L"kept", 1}};
    EXPECT_FALSE(ParseStreamInformation(c.records.data(), bytes, &streams));
    ASSERT_EQ(streams.size(), 1u) << "left as it was";
  }
}

// Wine 8 answers the stream query (class 22) with STATUS_NOT_IMPLEMENTED:
// there the failure and its error are checked, and the listing itself is
// left to the parser test above.
TEST_F(FileInfoImplTest, ReadStreamsOfARealFile) {
  const std::wstring path = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "main"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(path + L":x", "12345"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(path + L":zero", ""));

  HANDLE file = CreateFileW(path.c_str(), 0, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  unsigned char probe[4096];
  // Asks the platform directly with the same query class, so the test knows which outcome to
  // expect from ReadStreams before calling it.
  const LONG status = ProbeQueryInformationFile(file, probe, sizeof(probe), 22);
  CloseHandle(file);

  FileInfoImpl info(path);
  // ReadStreams replaces the list, unlike the parser, which appends: this entry must be gone after
  // success and after failure.
  info.streams = {{L"stale", 1}};
  if (status != 0) {
    EXPECT_FALSE(info.ReadStreams());
    EXPECT_TRUE(info.streams.empty());
    EXPECT_EQ(info.error, static_cast<int32_t>(ProbeNtStatusToDosError(status)))
        << "the query's own status, mapped; it sets no last error";
    EXPECT_NE(info.error, 0);
    GTEST_SKIP() << "the platform cannot list streams (NtQueryInformationFile class 22 gives "
                    "status 0x"
                 << std::hex << status << "), so the listing of a real file is not shown";
  }
  ASSERT_TRUE(info.ReadStreams());
  // One stream of three: the main content and the empty stream "zero" are left out, as in the
  // parser test.
  ASSERT_EQ(info.streams.size(), 1u);
  EXPECT_EQ(info.streams[0].name, L"x");
  EXPECT_EQ(info.streams[0].size, 5u);
}

TEST_F(FileInfoImplTest, ReadStreamsOfAMissingFileKeepsTheError) {
  FileInfoImpl info(scratch / L"missing.txt");
  info.streams = {{L"stale", 1}};
  // The old list is cleared although nothing could be opened, but error keeps its initial 0.
  // Callers have to go by the return value here, whereas a failed query does set the error.
  EXPECT_FALSE(info.ReadStreams());
  EXPECT_TRUE(info.streams.empty());
  EXPECT_EQ(info.error, 0) << "a file that cannot be opened leaves the error alone";
}

}  // namespace
