/*
 * Exercises StreamHandle against real files: how a path is split into file and stream name, then
 * opening, sizing, reading, writing, deleting and copying named NTFS streams. The fixture's tests
 * build a handle from a path whose last token is the stream name, act through it, and then check
 * the bytes on disk by way of ScratchFolder, which addresses the same stream as "file:name".
 * Results are checked on several channels: the return value, the handle's lastError and mode, and
 * an optional IoResult or error slot. Those slots are often filled with odd values beforehand, so
 * that an untouched slot can be told from a written one.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "sync/fs/util/Handle.h"
#include "sync/fs/util/PathVector.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Google Test constructs a new fixture object for each TEST_F, so the tests share no handle and no
// ScratchFolder object, and can reuse names such as item.txt.
class StreamHandleTest : public ::testing::Test {
 protected:
  // The stream's handle as callers build it: the file's path, '\', the name.
  static StreamHandle Stream(const std::wstring& file, const std::wstring& name) {
    // The name goes in as one more path token, not after a colon: "item.txt" and "info" give
    // "item.txt\info", which the handle then addresses as "item.txt:info".
    return StreamHandle(PathVector(file + L"\\" + name));
  }

  ScratchFolder scratch;
};

// Looks only at the fields and names of a new handle. No Open is called, so the paths need not
// exist.
TEST(StreamHandleNames, SplitTheLastTokenOff) {
  struct Case {
    const wchar_t* path;
    const wchar_t* filePath;
    const wchar_t* streamName;
    const wchar_t* streamPath;
  };
  // The last token becomes the stream name and the rest the file path, joined again by a colon:
  // A\B\C gives A\B and C, hence A\B:C. The rows also cover a UNC prefix and forward slashes,
  // which survive in both parts. One token leaves the file path empty, and an empty path leaves
  // just the colon.
  const Case cases[] = {
      {L"A\\B\\C", L"A\\B", L"C", L"A\\B:C"},
      {L"C:\\root\\.sync\\ID\\com.talvero.Vove", L"C:\\root\\.sync\\ID", L"com.talvero.Vove",
       L"C:\\root\\.sync\\ID:com.talvero.Vove"},
      {L"\\\\server\\share\\f\\s", L"\\\\server\\share\\f", L"s", L"\\\\server\\share\\f:s"},
      {L"C:/dir/file/s", L"C:/dir/file", L"s", L"C:/dir/file:s"},
      {L"N", L"", L"N", L":N"},
      {L"", L"", L"", L":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StreamHandle handle{PathVector(c.path)};
    EXPECT_EQ(handle.filePath, c.filePath);
    EXPECT_EQ(handle.streamName, c.streamName);
    EXPECT_EQ(handle.GetStreamPath(), c.streamPath);
    EXPECT_EQ(handle.GetName(), c.streamName);
    // The path is compared in the form PathVector writes it with its own separator, not with the
    // raw input.
    EXPECT_EQ(handle.path, PathVector(c.path).ToString(PathVector(c.path).separator));
    EXPECT_EQ(handle.GetKind(), HandleKind::Stream);
    // The mode is -1 until an Open is tried; a failed Open replaces it too, as
    // MissingStreamIsReported checks.
    EXPECT_EQ(handle.mode, -1);
  }
}

TEST_F(StreamHandleTest, WritesAndReadsANamedStream) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "main"));
  {
    // This handle lives in its own block, so the checks below start from a new, closed handle and
    // find what reached the disk.
    StreamHandle stream = Stream(file, L"info");
    ASSERT_TRUE(stream.Open(OpenMode::CreateAlways));
    EXPECT_EQ(stream.Write("hello", 5), 5u);
    EXPECT_EQ(stream.Write("ignored", 0), 0u) << "a count of 0 writes nothing";
    EXPECT_TRUE(stream.Flush());
  }
  StreamHandle stream = Stream(file, L"info");
  // Both fields start at 7 so that a successful GetSize can be seen to leave them alone.
  IoResult result = {7, 7};
  EXPECT_EQ(stream.GetSize(&result), 5u) << "size while closed";
  EXPECT_EQ(result.error, 7) << "GetSize writes only a failure";
  EXPECT_EQ(result.count, 7u);
  ASSERT_TRUE(stream.Open(OpenMode::Read));
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.GetSize(), 5u) << "size while open";
  // Eight zeroed bytes for five of content: the read asks for 8, gets 5, and the zeros left behind
  // terminate the string for the comparison.
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 5u);
  EXPECT_STREQ(buffer, "hello");
  // Three bytes from offset 2 of "hello" are "llo". The offset is given in the call, so the
  // earlier read to the end does not matter.
  EXPECT_EQ(stream.ReadAt(buffer, 3, 2, &result), 3u);
  EXPECT_EQ(std::string(buffer, 3), "llo");

  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(file, &content));
  EXPECT_EQ(content, "main") << "the file's own data is untouched";
}

// The marker reader's way: the stream of ".sync\ID" below a root folder,
// opened for reading and read whole.
TEST_F(StreamHandleTest, ReadsTheMarkerStreamOfASyncRoot) {
  const std::wstring root = scratch / L"root";
  ASSERT_TRUE(ScratchFolder::WriteBytes(root + L"\\.sync\\ID:com.talvero.Vove", "d4:type"));
  StreamHandle stream = Stream(root + L"\\.sync\\ID", L"com.talvero.Vove");
  ASSERT_TRUE(stream.Open(OpenMode::Read));
  const uint64_t size = stream.GetSize();
  ASSERT_EQ(size, 7u);
  std::string bytes(size, '\0');
  EXPECT_EQ(stream.Read(&bytes[0], static_cast<uint32_t>(size)), size);
  EXPECT_EQ(bytes, "d4:type");

  // The colon form from GetStreamPath also works as a plain path for ReadWholeFile. The length is
  // returned separately and used to build the string, so the check needs no terminator.
  size_t wholeSize = 0;
  char* whole = ReadWholeFile(stream.GetStreamPath(), &wholeSize);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::string(whole, wholeSize), "d4:type");
  // The caller owns the returned buffer and must release it with free, not delete.
  free(whole);
}

TEST_F(StreamHandleTest, ReadOnlyOpenWritesNothing) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file + L":info", "abc"));
  StreamHandle stream = Stream(file, L"info");
  ASSERT_TRUE(stream.Open(OpenMode::Read));
  // Nonzero start values show that the refused WriteAt sets both fields to 0, reporting no error
  // and no bytes.
  IoResult result = {7, 7};
  EXPECT_EQ(stream.Write("x", 1), 0u);
  EXPECT_EQ(stream.WriteAt("x", 1, 0, &result), 0u);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.count, 0u);
  EXPECT_FALSE(stream.SetSize(0));
  EXPECT_EQ(stream.lastError, 0u) << "refused before any system call";
  stream.Close();
  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(file + L":info", &content));
  EXPECT_EQ(content, "abc");
}

TEST_F(StreamHandleTest, WritableOpenSizesAndWritesAtOffsets) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file + L":info", "abcdef"));
  StreamHandle stream = Stream(file, L"info");
  ASSERT_TRUE(stream.Open(OpenMode::ReadWriteExisting));
  EXPECT_EQ(stream.Read(nullptr, 0), 0u);
  stream.lastError = ERROR_ACCESS_DENIED;  // a failure recorded earlier
  // Worked through: "abcdef" cut to 4 bytes is "abcd", and "XY" at offset 1 replaces "bc", giving
  // "aXYd". The write stays inside the stream, so the size remains 4.
  ASSERT_TRUE(stream.SetSize(4));
  EXPECT_EQ(stream.lastError, 0u) << "a stream's successful SetSize clears the error";
  IoResult result;
  EXPECT_EQ(stream.WriteAt("XY", 2, 1, &result), 2u);
  EXPECT_EQ(result.count, 2u);
  EXPECT_EQ(stream.GetSize(), 4u);
  stream.Close();
  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(file + L":info", &content));
  EXPECT_EQ(content, "aXYd");
}

TEST_F(StreamHandleTest, AppendModeAppends) {
  const std::wstring file = scratch / L"item.txt";
  StreamHandle first = Stream(file, L"log");
  StreamHandle second = Stream(file, L"log");
  // Neither item.txt nor its stream is written beforehand, so Append has to create them.
  ASSERT_TRUE(first.Open(OpenMode::Append));
  ASSERT_TRUE(second.Open(OpenMode::Append));
  EXPECT_EQ(first.Write("AAAA", 4), 4u);
  // Both handles were opened while the stream was empty. If the second wrote at its own start
  // position, the result would be "BBAA"; append mode puts the bytes at the current end.
  EXPECT_EQ(second.Write("BB", 2), 2u);
  first.Close();
  second.Close();
  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(file + L":log", &content));
  EXPECT_EQ(content, "AAAABB");
}

TEST_F(StreamHandleTest, MissingStreamIsReported) {
  const std::wstring file = scratch / L"item.txt";
  // The file itself exists, so the error below is about the missing stream alone.
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "main"));
  StreamHandle stream = Stream(file, L"absent");
  EXPECT_FALSE(stream.Open(OpenMode::Read));
  EXPECT_EQ(stream.lastError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  // The requested mode is recorded even though the open failed.
  EXPECT_EQ(stream.mode, static_cast<int32_t>(OpenMode::Read));
  IoResult result = {0, 77};
  EXPECT_EQ(stream.GetSize(&result), 0u);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(result.count, 77u) << "count is never written";
  EXPECT_EQ(stream.GetModificationTime(&result), -1);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND) << "nothing written";
  EXPECT_FALSE(stream.IsDeletePending());
  EXPECT_FALSE(stream.CancelIo());
}

// A path of one token has no file part: ":N" would name a stream of the
// current folder.
TEST_F(StreamHandleTest, StreamWithoutFilePartIsRefused) {
  // The current folder belongs to the whole process, so it is saved here and put back below. The
  // checks in between are EXPECTs, which carry on after a failure and so still reach the restore.
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.path().c_str()));
  StreamHandle stream{PathVector(L"N")};
  EXPECT_FALSE(stream.Open(OpenMode::CreateAlways));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.lastError, static_cast<uint32_t>(ERROR_INVALID_NAME));
  EXPECT_EQ(stream.mode, static_cast<int32_t>(OpenMode::CreateAlways));
  IoResult result;
  EXPECT_EQ(stream.GetSize(&result), 0u);
  EXPECT_EQ(result.error, ERROR_INVALID_NAME);
  SetCurrentDirectoryW(previous);

  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((scratch / L"*").c_str(), &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int entries = 0;
  do {
    std::wstring name = entry.cFileName;
    // The search lists "." and ".." even in an empty folder, so they are left out of the count.
    if (name != L"." && name != L"..") ++entries;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  EXPECT_EQ(entries, 0) << "nothing was created in the current folder";
}

TEST_F(StreamHandleTest, DeleteRemovesOnlyTheStream) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "main"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(file + L":info", "abc"));
  StreamHandle stream = Stream(file, L"info");
  uint32_t error = 77;
  EXPECT_TRUE(stream.Delete(false, &error));
  EXPECT_EQ(error, 77u) << "the slot is written on failure only";
  IoResult result;
  // A new size query, not the Delete result, shows that the stream is gone, while the file's main
  // data is read back below.
  EXPECT_EQ(stream.GetSize(&result), 0u);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);
  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(file, &content));
  EXPECT_EQ(content, "main");

  EXPECT_FALSE(stream.Delete(true, &error)) << "gone already";
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(stream.lastError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StreamHandleTest, DeleteStreamsAndCreateAreNotAStreamsToDo) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file + L":info", "abc"));
  StreamHandle stream = Stream(file, L"info");
  EXPECT_FALSE(stream.DeleteStreams());
  EXPECT_FALSE(stream.Create());
  // Both calls return false and leave the existing three bytes in place.
  EXPECT_EQ(stream.GetSize(), 3u);
}

TEST_F(StreamHandleTest, CopyFromFileFillsTheStream) {
  const std::wstring file = scratch / L"item.txt";
  const std::wstring source = scratch / L"source.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "main"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(source, "payload"));
  StreamHandle stream = Stream(file, L"copy");
  // The target stream does not exist yet; the copy creates it and leaves the file's main data
  // alone.
  EXPECT_TRUE(stream.CopyFrom(source, HandleKind::File));
  std::string content;
  ASSERT_TRUE(ScratchFolder::ReadBytes(file + L":copy", &content));
  EXPECT_EQ(content, "payload");
  ASSERT_TRUE(ScratchFolder::ReadBytes(file, &content));
  EXPECT_EQ(content, "main");

  EXPECT_FALSE(stream.CopyFrom(scratch / L"missing.txt", HandleKind::File));
  EXPECT_EQ(stream.lastError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

// Every other kind is read through the handle the factory makes of the
// source: a stream (file path, '\', name), a file, or what has no content.
TEST_F(StreamHandleTest, CopyFromAnyHandleTakesItsWholeContent) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(file, "main"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"other.txt:src", "from a stream"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"plain.txt", "from a file"));
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"empty.txt", ""));
  ASSERT_TRUE(ScratchFolder::MakeFolders(scratch / L"folder"));
  struct Case {
    std::wstring source;
    HandleKind kind;
    bool copied;
    std::string content;  // of the target stream afterwards
  };
  // Copied is false whenever no bytes arrive, so an empty source counts as a failure just like a
  // missing stream or a folder. The kind decides, not what is on disk: plain.txt has content, yet
  // copied as a Symlink it yields none.
  const Case cases[] = {
      {scratch / L"other.txt\\src", HandleKind::Stream, true, "from a stream"},
      {scratch / L"plain.txt", HandleKind::OtherFile, true, "from a file"},
      {scratch / L"empty.txt", HandleKind::OtherFile, false, ""},
      {scratch / L"other.txt\\absent", HandleKind::Stream, false, ""},
      {scratch / L"folder", HandleKind::Folder, false, ""},
      {scratch / L"plain.txt", HandleKind::Symlink, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The old bytes are put back for each row. Without them, a failed copy that never truncated
    // the target would look the same as one that did.
    ASSERT_TRUE(ScratchFolder::WriteBytes(file + L":copy", "old content"));
    StreamHandle stream = Stream(file, L"copy");
    EXPECT_EQ(stream.CopyFrom(c.source, c.kind), c.copied);
    EXPECT_FALSE(stream.IsOpen());
    std::string content;
    ASSERT_TRUE(ScratchFolder::ReadBytes(file + L":copy", &content));
    EXPECT_EQ(content, c.content) << "the stream is truncated first";
  }
}

// A stream that takes fewer bytes than it was given.
class ShortStream : public StreamHandle {
 public:
  using StreamHandle::StreamHandle;
  uint32_t Write(const void* data, uint32_t count) override {
    // Drops the last byte of a longer write. Counts of 0 and 1 pass unchanged; subtracting from an
    // unsigned 0 would wrap to a huge count.
    return StreamHandle::Write(data, count > 1 ? count - 1 : count);
  }
};

TEST_F(StreamHandleTest, ShortWriteIsNoCopy) {
  const std::wstring file = scratch / L"item.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(scratch / L"plain.txt", "0123456789"));
  ShortStream stream{PathVector(file + L"\\copy")};
  // OtherFile is used because that copy goes through the handle's virtual Write, where the
  // override can act. Ten bytes are offered and nine taken: the copy reports failure, yet the nine
  // stay in the stream.
  EXPECT_FALSE(stream.CopyFrom(scratch / L"plain.txt", HandleKind::OtherFile));
  EXPECT_EQ(stream.GetSize(), 9u);
}

TEST_F(StreamHandleTest, StreamWithoutFilePartIsNeitherDeletedNorCopied) {
  const std::wstring source = scratch / L"source.txt";
  ASSERT_TRUE(ScratchFolder::WriteBytes(source, "payload"));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.path().c_str()));
  // The stream that ":N" would address (Wine: a file of that name).
  const bool folderHasStreams = ScratchFolder::WriteBytes(L":N", "of the folder");

  StreamHandle stream{PathVector(L"N")};
  uint32_t error = 0;
  EXPECT_FALSE(stream.Delete(false, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_INVALID_NAME));
  EXPECT_EQ(stream.lastError, static_cast<uint32_t>(ERROR_INVALID_NAME));
  EXPECT_FALSE(stream.CopyFrom(source, HandleKind::File));
  EXPECT_EQ(stream.lastError, static_cast<uint32_t>(ERROR_INVALID_NAME));
  // Both ways of copying are tried, since File and the other kinds take different routes.
  EXPECT_FALSE(stream.CopyFrom(source, HandleKind::OtherFile));
  if (folderHasStreams) {
    std::string content;
    ASSERT_TRUE(ScratchFolder::ReadBytes(L":N", &content));
    EXPECT_EQ(content, "of the folder") << "the current folder's stream is untouched";
  }
  // ":N" is relative, so it has to be deleted before the current folder is changed back.
  DeleteFileW(L":N");
  SetCurrentDirectoryW(previous);
}

// The dying child process cannot clean up after itself: its stream goes on
// a file of a fixed name, which this process removes afterwards.
TEST(StreamHandleDeathTest, CopyFromUnknownKindEndsInTheFactorysAssertion) {
  // On Windows the death test's child process runs this test again from its start, so both
  // processes must arrive at the same path. GetTempPathW ends its result with a backslash, so the
  // name can be appended directly.
  wchar_t temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring file = std::wstring(temp) + L"StreamHandleDeathTest.txt";
  // The last argument is a regular expression matched against the child's error output; each dot
  // matches any one character.
  EXPECT_DEATH(
      {
        ScratchFolder::WriteBytes(file, "main");
        StreamHandle stream{PathVector(file + L"\\copy")};
        stream.CopyFrom(file, static_cast<HandleKind>(9));
      },
      "assert failed sync.fs.util.Handle:47 .34013186.");
  // The stream is deleted by its own name first, because where a stream is kept as a separate
  // file, deleting item and stream together cannot be relied on.
  DeleteFileW((file + L":copy").c_str());
  DeleteFileW(file.c_str());
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
