/*
 * Exercises FileHandle on real files: opening modes, transfers, sizes and times, deletion, named
 * streams and copying. Tests on the fixture work in a ScratchFolder of their own and compare what
 * a call returns with the error the object has recorded in lastError and, where content matters,
 * with the bytes read back through the path. Files are mostly set up through ScratchFolder or
 * plain Win32 calls, so the object under test does not vouch for itself. Some tests depend on what
 * the platform refuses, reports or lists; they probe for it first and skip instead of failing.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "sync/fs/util/FileInfoImpl.h"
#include "sync/fs/util/Handle.h"
#include "sync/fs/util/IoStats.h"
#include "tests/support/HandleProbes.h"
#include "tests/support/ScratchFolder.h"

namespace {

// GoogleTest builds a new fixture object for every test, so names such as f.txt can be reused
// between tests. Handles declared in a test body are destroyed before the fixture and its folder.
class FileHandleTest : public ::testing::Test {
 protected:
  // Reads by path, not through the handle under test. A failed read is recorded with EXPECT, since
  // ASSERT cannot be used in a function that returns a value; the caller then compares whatever
  // bytes holds.
  std::string Content(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(ScratchFolder::ReadBytes(path, &bytes));
    return bytes;
  }

  // A handle left with a recorded failure: a write refused on a read-only
  // open.
  void RecordWriteFailure(FileHandle& handle) {
    // A fatal assertion in this helper ends the helper alone; the calling test carries on with the
    // handle as it stands.
    ASSERT_TRUE(handle.Open(OpenMode::Read));
    EXPECT_EQ(handle.Write("x", 1), 0u);
    ASSERT_NE(handle.lastError, 0u);
  }

  ScratchFolder scratch;
};

TEST_F(FileHandleTest, OpeningMissingFileForReadingFails) {
  FileHandle handle(scratch / L"missing.txt");
  EXPECT_FALSE(handle.Open(OpenMode::Read));
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  // The mode is recorded even though the open failed, so a mode other than -1 does not mean that a
  // handle is open; IsOpen tells that.
  EXPECT_EQ(handle.mode, static_cast<int32_t>(OpenMode::Read));
  EXPECT_EQ(handle.handle, INVALID_HANDLE_VALUE);
}

TEST_F(FileHandleTest, ConstructedAndClosedStatesAgree) {
  FileHandle handle(scratch / L"f.txt");
  EXPECT_EQ(handle.mode, -1);
  EXPECT_EQ(handle.lastError, 0u);
  EXPECT_TRUE(handle.noAccounting);
  EXPECT_EQ(handle.lock, nullptr);
  EXPECT_EQ(handle.GetKind(), HandleKind::File);

  // The second argument asks for no buffering. It is a setting of the object, not of one opening,
  // so it outlives Close while mode and lastError are reset.
  ASSERT_TRUE(handle.Open(OpenMode::CreateAlways, true));
  EXPECT_TRUE(handle.noBuffering);
  handle.Close();
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(handle.mode, -1);
  EXPECT_EQ(handle.lastError, 0u);
  EXPECT_TRUE(handle.noBuffering) << "Close keeps the no-buffering choice";
}

// The same transfers with and without the optional per-handle lock (whose
// Open enters it again through Close).
TEST_F(FileHandleTest, WritesSeeksAndReadsBack) {
  // Both rounds use the same path; CreateAlways empties the file, so the second round does not
  // start from the first round's bytes.
  for (bool withLock : {false, true}) {
    SCOPED_TRACE(withLock ? "with lock" : "without lock");
    FileHandle handle(scratch / L"data.bin");
    if (withLock) handle.InstallLock();
    ASSERT_TRUE(handle.Open(OpenMode::CreateAlways));
    EXPECT_EQ(handle.lastError, 0u);
    EXPECT_EQ(handle.Write("hello world", 11), 11u);
    ASSERT_TRUE(handle.Seek(6));
    char buffer[16] = {};
    // Of 11 bytes, 5 remain after position 6, so asking for 16 returns a short count. The zeroed
    // buffer supplies the terminator that EXPECT_STREQ needs.
    EXPECT_EQ(handle.Read(buffer, sizeof(buffer)), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(handle.Read(buffer, sizeof(buffer)), 0u) << "end of file";
    EXPECT_EQ(handle.lastError, 0u) << "end of file is no failure";
    EXPECT_TRUE(handle.Flush());
    EXPECT_EQ(handle.GetSize(), 11u);
    handle.Close();
    EXPECT_EQ(Content(scratch / L"data.bin"), "hello world");
  }
}

TEST_F(FileHandleTest, ReadAtAndWriteAtReportTheObjectsError) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"f.txt", "0123456789"));
  FileHandle handle(scratch / L"f.txt");
  ASSERT_TRUE(handle.Open(OpenMode::ReadWriteExisting));

  IoResult result = {99, 99};
  // The arguments are data, count and offset: two bytes at offset 3 turn 0123456789 into
  // 012ab56789.
  EXPECT_EQ(handle.WriteAt("ab", 2, 3, &result), 2u);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.count, 2u);
  char buffer[8] = {};
  // Four bytes from offset 2 are 2, a, b and 5, which leaves the file pointer at 6. The plain Read
  // that follows starts there.
  EXPECT_EQ(handle.ReadAt(buffer, 4, 2, &result), 4u);
  EXPECT_EQ(std::string(buffer, 4), "2ab5");
  EXPECT_EQ(result.count, 4u);
  EXPECT_EQ(handle.Read(buffer, 1), 1u) << "the file pointer ends after the transfer";
  EXPECT_EQ(buffer[0], '6');

  // The file has 10 bytes, so 10 is exactly its end and 1000 lies beyond it. Unlike Read, which
  // returns 0 at the end with no error, ReadAt records ERROR_HANDLE_EOF.
  for (uint64_t offset : {10ull, 1000ull}) {
    EXPECT_EQ(handle.ReadAt(buffer, 4, offset, &result), 0u);
    EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_HANDLE_EOF));
    EXPECT_EQ(result.error, ERROR_HANDLE_EOF);
    EXPECT_EQ(result.count, 0u);
  }
  EXPECT_EQ(handle.ReadAt(buffer, 4, 0, nullptr), 4u) << "no result record is fine";
  handle.Close();
  EXPECT_EQ(Content(scratch / L"f.txt"), "012ab56789");
}

TEST_F(FileHandleTest, EarlierFailureShowsUntilClose) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"f.txt", "abc"));
  FileHandle handle(scratch / L"f.txt");
  RecordWriteFailure(handle);
  const uint32_t failure = handle.lastError;

  char buffer[4] = {};
  IoResult result;
  // The transfer itself succeeds, yet the record carries the object's older error, because a
  // successful ReadAt does not clear lastError. With such a handle the count, not the error, tells
  // whether the bytes arrived.
  EXPECT_EQ(handle.ReadAt(buffer, 3, 0, &result), 3u);
  EXPECT_EQ(result.error, static_cast<int32_t>(failure));
  EXPECT_EQ(result.count, 3u);

  handle.Close();
  ASSERT_TRUE(handle.Open(OpenMode::Read));
  EXPECT_EQ(handle.ReadAt(buffer, 3, 0, &result), 3u);
  EXPECT_EQ(result.error, 0);
}

TEST_F(FileHandleTest, SeekIsJudgedByTheLastErrorNotTheLowHalf) {
  FileHandle handle(scratch / L"sparse.bin");
  ASSERT_TRUE(handle.Open(OpenMode::CreateAlways));
  handle.lastError = ERROR_ACCESS_DENIED;  // a failure recorded earlier
  // The low half 0xFFFFFFFF is also SetFilePointer's failure value.
  ASSERT_TRUE(handle.Seek(0xFFFFFFFFull));
  EXPECT_EQ(handle.lastError, 0u) << "a successful Seek clears the error";
  // One byte at offset 0xFFFFFFFF ends at 0x100000000, a size whose low 32 bits are zero, so
  // GetSize is right only if it keeps the high half too.
  EXPECT_EQ(handle.Write("x", 1), 1u);
  EXPECT_EQ(handle.GetSize(), 0x100000000ull);
}

TEST_F(FileHandleTest, AppendCreatesTheFileAndWritesAtItsEnd) {
  const std::wstring path = scratch / L"log.txt";
  {
    FileHandle handle(path);
    ASSERT_TRUE(handle.Open(OpenMode::Append));
    EXPECT_EQ(handle.Write("first", 5), 5u);
    EXPECT_TRUE(handle.Flush());
  }
  EXPECT_EQ(Content(path), "first");

  FileHandle handle(path);
  ASSERT_TRUE(handle.Open(OpenMode::Append));
  EXPECT_EQ(handle.Write("+second", 7), 7u);
  ASSERT_TRUE(handle.Seek(0));
  EXPECT_EQ(handle.Write("+third", 6), 6u) << "a moved file pointer does not matter";
  uint32_t error = 0;
  EXPECT_TRUE(handle.Flush(&error)) << "the log flushes after every line";
  // 5 + 7 + 6 = 18: the third text landed at the end although the pointer had been set to 0, so
  // nothing was overwritten.
  EXPECT_EQ(handle.GetSize(), 18u);
  EXPECT_FALSE(handle.IsDeletePending());
  handle.Close();
  EXPECT_EQ(Content(path), "first+second+third");
}

// Two appenders, as two processes logging to one file: each write lands after
// everything written before it, by either.
TEST_F(FileHandleTest, TwoAppendersDoNotOverwriteEachOther) {
  const std::wstring path = scratch / L"shared.log";
  FileHandle first(path);
  FileHandle second(path);
  ASSERT_TRUE(first.Open(OpenMode::Append));
  ASSERT_TRUE(second.Open(OpenMode::Append));
  EXPECT_EQ(first.Write("AAAA", 4), 4u);
  EXPECT_EQ(second.Write("BB", 2), 2u);
  // The first handle wrote up to offset 4, where BB now lies. A write placed by that handle's own
  // position would leave AAAACB; appending gives AAAABBC.
  EXPECT_EQ(first.Write("C", 1), 1u);
  first.Close();
  second.Close();
  EXPECT_EQ(Content(path), "AAAABBC");
}

TEST_F(FileHandleTest, ClosedObjectDoesNothingAndKeepsItsError) {
  FileHandle handle(scratch / L"missing.txt");
  ASSERT_FALSE(handle.Open(OpenMode::Read));
  const uint32_t recorded = handle.lastError;
  char buffer[4] = {};
  IoResult result = {7, 7};

  EXPECT_EQ(handle.Read(buffer, 4), 0u);
  EXPECT_EQ(handle.Write("ab", 2), 0u);
  EXPECT_EQ(handle.ReadAt(buffer, 4, 0, &result), 0u);
  // ReadAt on a closed object resets the record to 0 and 0 and does not copy lastError into it,
  // although the object still holds the error of the failed Open. A caller who sees error 0 must
  // look at the count as well.
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.count, 0u);
  result = {7, 7};
  EXPECT_EQ(handle.WriteAt("ab", 2, 0, &result), 0u);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.count, 0u);
  EXPECT_FALSE(handle.Seek(0));
  EXPECT_FALSE(handle.SetSize(10));
  EXPECT_FALSE(handle.SetValidData(10));
  EXPECT_FALSE(handle.IsDeletePending());
  EXPECT_FALSE(handle.CancelIo()) << "no handle: nothing to cancel, and no call on the "
                                     "current-process pseudo-handle";
  EXPECT_EQ(handle.lastError, recorded);

  uint32_t error = 0;
  EXPECT_FALSE(handle.Flush(&error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(handle.Flush(nullptr));
  EXPECT_EQ(handle.lastError, recorded) << "Flush reports only through its error slot";
}

TEST_F(FileHandleTest, CancelIoPassesAnOpenHandleOn) {
  FileHandle handle(scratch / L"f.txt");
  ASSERT_TRUE(handle.Open(OpenMode::CreateAlways));
  EXPECT_TRUE(handle.CancelIo());
}

TEST_F(FileHandleTest, WriteOnReadOnlyOpenIsLeftToTheSystem) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"f.txt", "abc"));
  FileHandle handle(scratch / L"f.txt");
  ASSERT_TRUE(handle.Open(OpenMode::Read));
  EXPECT_EQ(handle.Write("x", 1), 0u);
  EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  handle.Close();
  EXPECT_EQ(Content(scratch / L"f.txt"), "abc");
}

TEST_F(FileHandleTest, OpenOnAnOpenObjectClosesTheFirstHandle) {
  const std::wstring path = scratch / L"f.txt";
  FileHandle handle(path);
  // The first opening asks for write access and the second for reading alone, so a first handle
  // left open can be told from the second by its access.
  ASSERT_TRUE(handle.Open(OpenMode::ReadWrite));
  ASSERT_TRUE(handle.Open(OpenMode::Read));
  EXPECT_EQ(handle.mode, static_cast<int32_t>(OpenMode::Read));
  // Refusing write sharing succeeds only when no handle with write access is
  // left open on the file.
  HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(probe, INVALID_HANDLE_VALUE) << GetLastError();
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
}

// A plain TEST, because the name is cut from the path text and no file has to exist. Either slash
// counts as a separator and the last one decides: C:\a/b\c gives c. A path that ends in a
// separator has an empty name, and one without a separator is its own name.
TEST(FileHandleName, IsTheTextAfterTheLastSeparator) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  };
  const Case cases[] = {
      {L"C:\\dir\\file.txt", L"file.txt"}, {L"a/b", L"b"},        {L"C:\\dir\\", L""},
      {L"file.txt", L"file.txt"},          {L"C:\\a/b\\c", L"c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileHandle(c.path).GetName(), c.name) << c.path;
  }
}

TEST_F(FileHandleTest, SizeAndModificationTimeComeFromThePath) {
  const std::wstring path = scratch / L"f.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "12345"));
  HANDLE file =
      CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written = UnixTimeToFileTime(1000000000);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);

  FileHandle handle(path);  // closed: the snapshot needs no open handle
  IoResult result = {7, 7};
  EXPECT_EQ(handle.GetSize(&result), 5u);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.count, 0u);
  result = {7, 7};
  EXPECT_EQ(handle.GetModificationTime(&result), 1000000000);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.count, 0u);

  FileHandle missing(scratch / L"missing.txt");
  // 0 is also the size of an empty file, so the error in the record is what tells a missing file
  // apart.
  EXPECT_EQ(missing.GetSize(&result), 0u);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.GetModificationTime(&result), 0);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);

  // The snapshot asks for the exact name: another letter case is missing.
  FileHandle otherCase(scratch / L"F.TXT");
  // The size of f.txt still comes back, but the error says the exact name is absent. The size
  // alone therefore does not prove that a file of this very name exists.
  EXPECT_EQ(otherCase.GetSize(&result), 5u);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);
}

TEST_F(FileHandleTest, SetSizeMovesTheEndOfFile) {
  const std::wstring path = scratch / L"f.txt";
  FileHandle handle(path);
  ASSERT_TRUE(handle.Open(OpenMode::CreateAlways));
  ASSERT_TRUE(handle.SetSize(4096));
  EXPECT_EQ(handle.GetSize(), 4096u);
  ASSERT_TRUE(handle.SetSize(3));
  EXPECT_EQ(handle.GetSize(), 3u);
  // SetFileValidData needs the volume-maintenance privilege, which a test
  // may lack; the size is set either way.
  handle.SetValidData(100);
  EXPECT_EQ(handle.GetSize(), 100u);
}

TEST_F(FileHandleTest, ReadOnlyFileOpensForReadingUntouched) {
  const std::wstring path = scratch / L"ro.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  FileHandle handle(path);
  ASSERT_TRUE(handle.Open(OpenMode::Read));
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
}

// A refusal that has nothing to do with the read-only mark (here: a folder
// opened as a file) is not retried.
TEST_F(FileHandleTest, AccessDeniedWithoutReadOnlyMarkIsNotRetried) {
  const std::wstring folder = scratch / L"dir";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // Kept to compare the whole attribute value later: the retry works by changing attributes, and a
  // refused folder must come out with none changed.
  const DWORD before = GetFileAttributesW(folder.c_str());
  FileHandle handle(folder);
  EXPECT_FALSE(handle.Open(OpenMode::ReadWrite));
  EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), before);
}

// The read-only retry is reached only where the system refuses a write-open
// of a read-only file. Root under Wine is never refused (Wine keeps the mark
// as missing Unix write bits, which root ignores), so there these two tests
// skip; run as an unprivileged user (or on Windows) they check the retry.
class ReadOnlyRetryTest : public FileHandleTest {
 protected:
  void SetUp() override {
    // The probe uses the same scratch folder as the test, so it asks the file system the test will
    // use. GTEST_SKIP in SetUp keeps the test body from running.
    if (PlatformOpensReadOnlyFilesForWriting(scratch / L"probe.txt")) {
      GTEST_SKIP() << "this process may write read-only files (root under Wine), so the "
                      "read-only retry cannot be reached";
    }
  }
};

TEST_F(ReadOnlyRetryTest, WritableOpenClearsTheMarkAndOpens) {
  const std::wstring path = scratch / L"ro.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  FileHandle handle(path);
  // One Open call covers the refusal, the clearing of the mark and the second attempt; lastError
  // must end at 0, not at the first attempt's refusal.
  ASSERT_TRUE(handle.Open(OpenMode::ReadWrite));
  EXPECT_EQ(handle.lastError, 0u);
  // The mark stays cleared after success. It is put back when the second attempt fails, as
  // FailedSecondOpenPutsTheMarkBack checks.
  EXPECT_FALSE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(handle.Write("X", 1), 1u);
}

TEST_F(ReadOnlyRetryTest, CreateClearsTheMarkAndTruncates) {
  const std::wstring path = scratch / L"ro.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  FileHandle handle(path);
  EXPECT_TRUE(handle.Create());
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_FALSE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(Content(path), "");
}

TEST_F(ReadOnlyRetryTest, FailedSecondOpenPutsTheMarkBack) {
  const std::wstring path = scratch / L"ro.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // A reader that refuses write sharing: the first open is refused for the
  // mark, the second for sharing.
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  FileHandle handle(path);
  EXPECT_FALSE(handle.Open(OpenMode::ReadWrite));
  // The error kept is the one from the second attempt; ERROR_ACCESS_DENIED here would be the
  // answer to the first.
  EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  CloseHandle(reader);
}

TEST_F(FileHandleTest, DeletePendingIsSeenThroughAnotherHandle) {
  const std::wstring path = scratch / L"doomed.log";
  FileHandle handle(path);
  ASSERT_TRUE(handle.Open(OpenMode::Append));
  EXPECT_FALSE(handle.IsDeletePending());

  // Opens with DELETE access, which marking the file needs, and with read, write and delete
  // sharing (1 | 2 | 4 = 7), since the appending handle is still open.
  HANDLE other = CreateFileW(path.c_str(), DELETE, 7, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MarkForDeletion(other));
  // Asked of the marking handle itself, so a platform that does not show the flag is told apart
  // from a fault in IsDeletePending.
  const bool reported = PlatformReportsDeletePending(other);
  CloseHandle(other);
  if (!reported) {
    GTEST_SKIP() << "the platform does not report DeletePending in FileStandardInformation "
                    "(Wine 8), so a marked file cannot be seen";
  }
  EXPECT_TRUE(handle.IsDeletePending());
}

TEST_F(FileHandleTest, CountsTransfersWhenAccountingIsOn) {
  const std::wstring path = scratch / L"f.txt";
  FileHandle handle(path);
  ASSERT_TRUE(handle.Open(OpenMode::CreateAlways));
  // The counters belong to the thread and may already hold other transfers, so the checks compare
  // differences.
  IoStats& stats = CurrentThreadIoStats();
  const uint64_t readBefore = stats.bytesRead;
  const uint64_t writtenBefore = stats.bytesWritten;

  EXPECT_EQ(handle.Write("abc", 3), 3u);
  EXPECT_EQ(stats.bytesWritten, writtenBefore) << "handles do not count by default";

  handle.noAccounting = false;
  EXPECT_EQ(handle.Write("defg", 4), 4u);
  // abc and defg fill offsets 0 to 6, so hi goes to 7 and 8 and the file has 9 bytes. The ReadAt
  // of 16 returns those 9, and the Read after it stands at the end and adds 0. Written bytes count
  // 4 + 2 = 6, without the first 3.
  EXPECT_EQ(handle.WriteAt("hi", 2, 7, nullptr), 2u);
  char buffer[16];
  EXPECT_EQ(handle.ReadAt(buffer, sizeof(buffer), 0, nullptr), 9u);
  EXPECT_EQ(handle.Read(buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(stats.bytesWritten, writtenBefore + 6);
  EXPECT_EQ(stats.bytesRead, readBefore + 9);
  EXPECT_NE(stats.firstActivityTick, 0u);
}

TEST_F(FileHandleTest, DeleteRemovesTheFilePastItsReadOnlyMark) {
  const DWORD attributeCases[] = {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY,
                                  FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN};
  for (DWORD attributes : attributeCases) {
    SCOPED_TRACE(attributes);
    const std::wstring path = scratch / L"f.txt";
    ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
    FileHandle handle(path);
    uint32_t error = 77;
    EXPECT_TRUE(handle.Delete(true, &error));
    EXPECT_FALSE(ScratchFolder::Exists(path));
    EXPECT_EQ(error, 77u) << "the slot is written on failure only";
    EXPECT_EQ(handle.lastError, 0u);
  }
}

TEST_F(FileHandleTest, DeleteReportsWhyTheFileStays) {
  FileHandle missing(scratch / L"missing.txt");
  uint32_t error = 0;
  EXPECT_FALSE(missing.Delete(false, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing.lastError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(missing.Delete(false)) << "no error slot";

  // Held open without delete sharing: a sharing refusal is not taken for
  // the read-only mark, which stays.
  const std::wstring path = scratch / L"held.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  FileHandle held(path);
  EXPECT_FALSE(held.Delete(false, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(held.lastError, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  CloseHandle(other);
}

// The object's own open handle (opened with delete sharing) does not stand
// in the way; it stays open and usable.
TEST_F(FileHandleTest, DeleteLeavesTheObjectsOwnHandleOpen) {
  const std::wstring path = scratch / L"f.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  FileHandle handle(path);
  ASSERT_TRUE(handle.Open(OpenMode::Read));
  EXPECT_TRUE(handle.Delete(false));
  EXPECT_TRUE(handle.IsOpen());
  char buffer[4] = {};
  EXPECT_EQ(handle.Read(buffer, 3), 3u);
  // Existence is checked after Close, because Windows may keep a deleted file's name until its
  // last handle is closed.
  handle.Close();
  EXPECT_FALSE(ScratchFolder::Exists(path));
}

TEST_F(FileHandleTest, DeleteStreamsWithNothingToDeleteSucceeds) {
  const std::wstring path = scratch / L"plain.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "abc"));
  EXPECT_TRUE(FileHandle(path).DeleteStreams());
  EXPECT_TRUE(FileHandle(scratch / L"missing.txt").DeleteStreams())
      << "a path that cannot be read has nothing to delete";
  EXPECT_TRUE(FolderHandle(scratch.path()).DeleteStreams());
  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(path, &content));
  EXPECT_EQ(content, "abc");
}

// Wine 8 cannot list streams (the query answers STATUS_NOT_IMPLEMENTED):
// there DeleteStreams finds none and deletes none, so the deletion itself is
// not shown.
TEST_F(FileHandleTest, DeleteStreamsRemovesEveryNamedStream) {
  const std::wstring probe = scratch / L"probe.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(probe + L":s", "x"));
  FileInfoImpl info(probe);
  // DeleteStreams succeeds when it finds nothing, so its result could not show that the platform
  // cannot list streams; ReadStreams is asked instead.
  if (!info.ReadStreams()) {
    GTEST_SKIP() << "the platform cannot list named streams (error " << info.error << ")";
  }
  // The stream's name is joined with the separator the path uses.
  for (const std::wstring& path : {scratch / L"item.txt", scratch.path() + L"/slashed.txt"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(ScratchFolder::WriteBytes(path, "main"));
    ASSERT_TRUE(ScratchFolder::WriteBytes(path + L":one", "1"));
    ASSERT_TRUE(ScratchFolder::WriteBytes(path + L":two", "22"));
    EXPECT_TRUE(FileHandle(path).DeleteStreams());
    EXPECT_FALSE(ScratchFolder::Exists(path + L":one"));
    EXPECT_FALSE(ScratchFolder::Exists(path + L":two"));
    std::string content;
    ASSERT_TRUE(ScratchFolder::ReadBytes(path, &content));
    EXPECT_EQ(content, "main");
  }
}

TEST_F(FileHandleTest, CreateMakesOrTruncatesTheFileAndClosesIt) {
  const std::wstring path = scratch / L"f.txt";
  // The missing case comes first, since that round leaves a file behind. The cast gives both list
  // elements one type, which the braced list needs for deduction.
  for (const char* before : {static_cast<const char*>(nullptr), "old content"}) {
    SCOPED_TRACE(before ? before : "missing");
    if (before) {
      ASSERT_TRUE(ScratchFolder::WriteBytes(path, before));
    }
    FileHandle handle(path);
    EXPECT_TRUE(handle.Create());
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.mode, -1);
    EXPECT_EQ(Content(path), "");
  }
}

TEST_F(FileHandleTest, CreateInAMissingFolderKeepsTheOpenError) {
  FileHandle handle(scratch / L"missing\\f.txt");
  EXPECT_FALSE(handle.Create());
  EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  // When the open inside Create fails, no Close follows: it would have reset mode to -1 and
  // lastError to 0, losing the reason.
  EXPECT_EQ(handle.mode, static_cast<int32_t>(OpenMode::CreateAlways));
}

TEST_F(FileHandleTest, CopyFromFileCopiesOverThisPath) {
  const std::wstring source = scratch / L"source.txt";
  const std::wstring target = scratch / L"target.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(source, "new content"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(target, "old"));
  FileHandle handle(target);
  EXPECT_TRUE(handle.CopyFrom(source, HandleKind::File));
  EXPECT_EQ(Content(target), "new content");
  EXPECT_EQ(handle.lastError, 0u);

  // A missing source leaves the target with its earlier content, unlike a failed stream copy,
  // which has already emptied it.
  EXPECT_FALSE(handle.CopyFrom(scratch / L"missing.txt", HandleKind::File));
  EXPECT_EQ(handle.lastError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Content(target), "new content");
}

// The source is the file's path, '\' and the stream name. The target is
// created or truncated before the stream is read.
TEST_F(FileHandleTest, CopyFromStreamTakesTheWholeStream) {
  const std::wstring carrier = scratch / L"carrier.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(carrier, "main"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(carrier + L":ten", "0123456789"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(carrier + L":empty", ""));
  struct Case {
    const wchar_t* stream;
    bool copied;
    std::string content;
  };
  // An empty stream counts as not copied, the same as an absent one, and both leave the target
  // empty. The return value therefore does not tell the two apart.
  const Case cases[] = {
      {L"ten", true, "0123456789"},
      {L"empty", false, ""},
      {L"absent", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    const std::wstring target = scratch / L"target.txt";
    // Old content is put back for each case, so an empty target proves truncation and not a file
    // that was missing.
    ASSERT_TRUE(ScratchFolder::WriteBytes(target, "old"));
    FileHandle handle(target);
    EXPECT_EQ(handle.CopyFrom(carrier + L"\\" + c.stream, HandleKind::Stream), c.copied);
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(Content(target), c.content);
  }
  EXPECT_EQ(Content(carrier), "main");
}

TEST_F(FileHandleTest, CopyFromOtherKindsIsRefused) {
  const std::wstring source = scratch / L"source.txt";
  const std::wstring target = scratch / L"target.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(source, "new"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(target, "old"));
  for (HandleKind kind : {HandleKind::Folder, HandleKind::Symlink, HandleKind::OtherFile}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FileHandle handle(target);
    EXPECT_FALSE(handle.CopyFrom(source, kind));
    // The refusal has to come before the target is created or truncated, or this would read as
    // empty.
    EXPECT_EQ(Content(target), "old");
  }
}

// A file that takes fewer bytes than it was given.
class ShortFile : public FileHandle {
 public:
  using FileHandle::FileHandle;
  // Passes on one byte less than asked and returns that smaller count. A one-byte write goes
  // through whole, so a caller that retried the rest would finish.
  uint32_t Write(const void* data, uint32_t count) override {
    return FileHandle::Write(data, count > 1 ? count - 1 : count);
  }
};

TEST_F(FileHandleTest, ShortWriteIsNoCopy) {
  const std::wstring carrier = scratch / L"carrier.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(carrier + L":ten", "0123456789"));
  ShortFile handle(scratch / L"target.txt");
  // CopyFrom reaches the override through the virtual Write. Ten bytes are offered and nine taken,
  // which CopyFrom must report as failure without retrying the rest; the nine bytes stay in the
  // target.
  EXPECT_FALSE(handle.CopyFrom(carrier + L"\\ten", HandleKind::Stream));
  EXPECT_EQ(Content(scratch / L"target.txt"), "012345678");
}

// The dying child process cannot clean up after itself, so the handle is
// opened on this program's own file, for reading.
TEST(FileHandleDeathTest, CreateOnAnOpenHandleIsAProgrammingError) {
  wchar_t program[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  FileHandle handle(program);
  ASSERT_TRUE(handle.Open(OpenMode::Read));
  // EXPECT_DEATH runs Create in a child process and matches its error output against a regular
  // expression, where a dot stands for any character. The numbers are part of the expected
  // message, so the pattern must follow when the message changes. The parent's own handle stays
  // open until the test ends.
  EXPECT_DEATH(handle.Create(), "assert failed sync.fs.util.Handle:632 .34013186.");
}

}  // namespace
