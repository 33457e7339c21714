#include "shellext/common/Logger.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/RefCountedObject.h"
#include "shellext/common/RegistryEntry.h"
#include "shellext/common/ServerInstall.h"
#include "sync/fs/util/Handle.h"
#include "sync/fs/util/PathVector.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/DeletedLock.h"
#include "tests/support/LogFixture.h"
#include "tests/support/ScratchFolder.h"

// This program's own log file, beside the DLLs' ones.
// The test plays a DLL whose registration table is empty, so that DllInstall
// can choose the machine root as an installer's call does.
const RegistryEntry* RegisterServer() {
  // The entry with a null root key ends the table. It is static because the caller keeps using the
  // pointer after the return.
  static const RegistryEntry end = {nullptr, L"", L"", REG_SZ, L"", L""};
  return &end;
}
bool UnregisterServer() { return true; }

namespace {

// The leading backslash is needed because the name is appended directly to the folder path.
const wchar_t kLogFileName[] = L"\\ShellExtLT.log";

using namespace logfixture;

// A FILETIME counts units of 100 ns in two 32-bit halves; joined and divided by 10,000,000 they
// give whole seconds, which can be compared across minute or day boundaries.
uint64_t ToSeconds(const SYSTEMTIME& time) {
  FILETIME fileTime = {};
  SystemTimeToFileTime(&time, &fileTime);
  return ((static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime) /
         10000000;
}

uint64_t NowInSeconds() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  now.wMilliseconds = 0;
  return ToSeconds(now);
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switch goes first, so that one left on by an earlier run cannot open a log in tests that
    // expect it off.
    RemoveSwitch();
    folder_ = LogFolder();
    path_ = folder_ + kLogFileName;
    old_ = path_ + L".old";
    DeleteFileW(path_.c_str());
    DeleteFileW(old_.c_str());
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The tag in each line is the program's file name and process id, for example "test.exe:1234".
    tag_ = std::wstring(FileNamePart(exe)) + L":" + std::to_wstring(GetCurrentProcessId());
  }
  void TearDown() override {
    // The logger is destroyed before the files are deleted, since an open log still writes its end
    // line and holds the file.
    DestroyLoggerInstance(false);
    RemoveSwitch();
    DeleteFileW(path_.c_str());
    DeleteFileW(old_.c_str());
  }

  static bool HasLogger() {
    // The instance pointer is shared state, so even this look at it takes the log's lock.
    ScopedLock lock(&LogLock);
    return LoggerInstance != nullptr;
  }

  LogText Lines(const std::wstring& path) const { return ParseLog(ReadAll(path)); }
  std::vector<std::wstring> Messages(const std::wstring& path) const {
    std::vector<std::wstring> messages;
    for (const std::wstring& line : Lines(path).lines) messages.push_back(MessageOf(line));
    return messages;
  }
  // Bytes of one line with this message: "yyyy-MM-dd HH:mm:ss.000 (tag) message\r\n".
  uint64_t LineBytes(const std::wstring& message) const {
    // Counted in UTF-16 units of 2 bytes: 23 for the time stamp, 2 for " (", the tag, 2 for ") ",
    // the message and 2 for the line end. With the 8-character tag "t.exe:12" and the message "x"
    // that is 38 units, or 76 bytes.
    return 2 * (23 + 2 + tag_.size() + 2 + message.size() + 2);
  }

  std::wstring folder_;
  std::wstring path_;
  std::wstring old_;
  std::wstring tag_;
};

TEST_F(LoggerTest, SwitchThatIsNotANonZeroDwordKeepsTheLogOff) {
  // An empty log folder left by earlier runs goes, so that its creation shows.
  RemoveDirectoryW(folder_.c_str());
  // The removal above fails while the folder holds other files. The folder then proves nothing,
  // and only the log file is checked.
  const bool folderWasGone = !Exists(folder_);
  const DWORD zero = 0;
  const wchar_t text[] = L"1";
  const uint64_t quad = 1;
  const struct {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {"absent", REG_NONE, nullptr, 0},
      {"zero", REG_DWORD, &zero, sizeof(zero)},
      {"string", REG_SZ, text, sizeof(text)},
      {"quad word", REG_QWORD, &quad, sizeof(quad)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSwitch();
    if (c.data) {
      ASSERT_TRUE(SetSwitchRaw(c.type, c.data, c.size));
    }
    CreateLoggerInstance(kLogFileName);
    // A logger exists even with the switch off; it just has no file open, and the refresh below
    // reports that as false.
    ASSERT_TRUE(HasLogger());
    EXPECT_FALSE(UpdateLoggingFromRegistry());
    Log(L"line %d", 1);
    DestroyLoggerInstance(false);
    EXPECT_FALSE(Exists(path_));
    if (folderWasGone) {
      EXPECT_FALSE(Exists(folder_));
    }
  }
}

TEST_F(LoggerTest, NothingIsLoggedWithoutALogger) {
  // The switch alone is not enough: without an instance the refresh returns false and the line is
  // dropped.
  ASSERT_TRUE(SetSwitch(1));
  ASSERT_FALSE(HasLogger());
  EXPECT_FALSE(UpdateLoggingFromRegistry());
  Log(L"no logger");
  EXPECT_FALSE(Exists(path_));
}

TEST_F(LoggerTest, SwitchesOnAndOffWhileRunning) {
  CreateLoggerInstance(kLogFileName);
  Log(L"while off");
  EXPECT_FALSE(Exists(path_));

  ASSERT_TRUE(SetSwitch(1));
  EXPECT_TRUE(UpdateLoggingFromRegistry());
  Log(L"first %d", 1);
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ===", L"first 1"}));

  // Unchanged switch: nothing happens.
  EXPECT_TRUE(UpdateLoggingFromRegistry());

  ASSERT_TRUE(SetSwitch(0));
  EXPECT_FALSE(UpdateLoggingFromRegistry());
  Log(L"while off again");
  // The single start line also shows that the refresh with an unchanged switch did not open the
  // log a second time.
  EXPECT_EQ(Messages(path_),
            (std::vector<std::wstring>{L"=== start ===", L"first 1", L"==== end ===="}));

  // Any non-zero value is on; the file is appended to.
  ASSERT_TRUE(SetSwitch(7));
  EXPECT_TRUE(UpdateLoggingFromRegistry());
  Log(L"second");
  // Destroying the logger while the log is open writes the end line, just as switching it off
  // does.
  DestroyLoggerInstance(false);
  EXPECT_FALSE(HasLogger());
  EXPECT_EQ(Messages(path_),
            (std::vector<std::wstring>{L"=== start ===", L"first 1", L"==== end ====",
                                       L"=== start ===", L"second", L"==== end ===="}));
}

// The switch is read again whenever a COM object is made or destroyed.
TEST_F(LoggerTest, ObjectsMadeAndDestroyedApplyTheSwitch) {
  CreateLoggerInstance(kLogFileName);
  ASSERT_TRUE(SetSwitch(1));
  // No explicit refresh is made here: the constructor opens the log and the destructor closes it.
  auto* object = new RefCountedObject();
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ==="}));
  ASSERT_TRUE(SetSwitch(0));
  delete object;
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ===", L"==== end ===="}));
}

TEST_F(LoggerTest, NewLoggerOpensAtOnceWhenTheSwitchIsOn) {
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ==="}));
}

TEST_F(LoggerTest, LinesAreTimestampedTaggedUtf16) {
  ASSERT_TRUE(SetSwitch(1));
  // Taken before the logger exists and again after it is gone, the two times enclose every stamp
  // in the file.
  const uint64_t before = NowInSeconds();
  CreateLoggerInstance(kLogFileName);
  // The euro sign lies outside Latin-1, so a log written in a single-byte Western encoding could
  // not pass.
  Log(L"%s and %d", L"J\u00FCrgen \u20AC", 42);
  DestroyLoggerInstance(false);
  const uint64_t after = NowInSeconds();

  const std::string bytes = ReadAll(path_);
  const LogText text = ParseLog(bytes);
  ASSERT_TRUE(text.ok) << text.problem;
  ASSERT_EQ(text.lines.size(), 3u);
  // The exact sum leaves no room for a byte order mark or any other bytes around the lines.
  EXPECT_EQ(bytes.size(), LineBytes(L"=== start ===") + LineBytes(L"J\u00FCrgen \u20AC and 42") +
                              LineBytes(L"==== end ===="));
  for (const std::wstring& line : text.lines) {
    SCOPED_TRACE(std::string(line.begin(), line.end()));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = -1;
    wchar_t blank = 0, paren = 0;
    // The first %lc does not skip white space, so it captures the character between date and time.
    // The space before the last %lc does skip it, so that one captures the parenthesis.
    ASSERT_EQ(swscanf(line.c_str(), L"%4d-%2d-%2d%lc%2d:%2d:%2d.%3d %lc", &year, &month, &day,
                      &blank, &hour, &minute, &second, &milli, &paren),
              9);
    EXPECT_EQ(line.substr(0, 23).size(), 23u);
    EXPECT_EQ(blank, L' ');
    EXPECT_EQ(paren, L'(');
    EXPECT_EQ(milli, 0);  // whole seconds
    // The current UTC time.
    SYSTEMTIME stamp = {};
    stamp.wYear = static_cast<WORD>(year);
    stamp.wMonth = static_cast<WORD>(month);
    stamp.wDay = static_cast<WORD>(day);
    stamp.wHour = static_cast<WORD>(hour);
    stamp.wMinute = static_cast<WORD>(minute);
    stamp.wSecond = static_cast<WORD>(second);
    const uint64_t seconds = ToSeconds(stamp);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(TagOf(line), tag_);
    EXPECT_EQ(line.substr(23, 2 + tag_.size() + 2), L" (" + tag_ + L")" + L" ");
  }
  EXPECT_EQ(MessageOf(text.lines[1]), L"J\u00FCrgen \u20AC and 42");
}

// After DllInstall with "S" the switch is read under HKEY_LOCAL_MACHINE, in
// the 64-bit view also from the 32-bit DLL: there the two views are two keys
// (HKEY_CURRENT_USER\Software has one for both).
TEST_F(LoggerTest, MachineRootSwitchIsReadInThe64BitView) {
  struct ViewCase {
    const char* name;
    int view64;  // the value in each view; -1 for none
    int view32;
    bool on;
  };
  const ViewCase cases[] = {
      {"on in the 64-bit view only", 1, -1, true},
      {"on in the 32-bit view only", -1, 1, false},
      {"off in 64, on in 32", 0, 1, false},
      {"on in 64, off in 32", 1, 0, true},
  };
  // A negative value means that the switch must be absent, so a key that cannot be opened for
  // removal still counts as success. Any other value creates the key if needed and reports whether
  // the write worked.
  auto setIn = [](REGSAM view, int value) {
    HKEY key = nullptr;
    if (value < 0) {
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE | view, &key) ==
          ERROR_SUCCESS) {
        RegDeleteValueW(key, L"ShellExtLog");
        RegCloseKey(key);
      }
      return true;
    }
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    const DWORD data = static_cast<DWORD>(value);
    const LONG status = RegSetValueExW(key, L"ShellExtLog", 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  };
  // The table is empty, so the install writes no entries; the call serves to move RegistryRoot to
  // the machine root.
  ASSERT_EQ(DllInstall(TRUE, L"S"), S_OK);
  ASSERT_EQ(RegistryRoot, HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(SetSwitch(1));  // the user's switch no longer counts
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(setIn(KEY_WOW64_64KEY, c.view64));
    ASSERT_TRUE(setIn(KEY_WOW64_32KEY, c.view32));
    // Each row gets a new logger, so an open log cannot carry over from the row before.
    CreateLoggerInstance(kLogFileName);
    // The user's switch is on throughout, so the rows that expect false would fail if either the
    // user's root or the 32-bit view were read.
    EXPECT_EQ(UpdateLoggingFromRegistry(), c.on);
    DestroyLoggerInstance(false);
  }
  setIn(KEY_WOW64_64KEY, -1);
  setIn(KEY_WOW64_32KEY, -1);
  // The root is a global that outlives this test; left as it is, later tests would look for their
  // switch under the machine root.
  RegistryRoot = HKEY_CURRENT_USER;
}

// An Open that failed is tried again at the next refresh while the switch
// stays on: here the log's name is taken by a folder until it goes.
TEST_F(LoggerTest, FailedOpenIsRetriedWhileTheSwitchStaysOn) {
  ASSERT_TRUE(ScratchFolder::MakeFolders(path_));
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  // The result tells whether the log is open, not whether the switch is on.
  EXPECT_FALSE(UpdateLoggingFromRegistry());
  Log(L"lost");
  ASSERT_TRUE(RemoveDirectoryW(path_.c_str()));
  delete new RefCountedObject();  // the next object's refresh opens it
  Log(L"kept");
  // Lines logged while the file could not be opened are dropped rather than kept for later. There
  // is no end line because the logger is still alive.
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ===", L"kept"}));
}

TEST_F(LoggerTest, LongLineIsCutAtTheFormatLimit) {
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  // The message alone is 1000 characters over the limit, so the cut falls inside it whatever the
  // length of the tag.
  const std::wstring message(1048576 + 1000, L'x');
  Log(L"%s", message.c_str());
  DestroyLoggerInstance(false);
  const LogText text = Lines(path_);
  ASSERT_TRUE(text.ok) << text.problem;
  // Three lines mean that the cut line still got its line end; without it the end line would run
  // on from the x characters.
  ASSERT_EQ(text.lines.size(), 3u);
  // The whole line, time stamp and tag included, is 1048576 characters.
  EXPECT_EQ(text.lines[1].size(), 1048576u);
  // The last 100 characters are all message text, so no mark is put where the line was cut.
  EXPECT_EQ(text.lines[1].find_first_not_of(L'x', text.lines[1].size() - 100), std::wstring::npos);
}

// A file just past the rotation size stands in for a full log; it is sparse,
// so no 100 MiB are written.
TEST_F(LoggerTest, RotatesToOldWhenThereIsNone) {
  // No logger has run yet to create the folder, and the prepared file needs it.
  ASSERT_TRUE(ScratchFolder::MakeFolders(folder_));
  ASSERT_TRUE(ScratchFolder::MakeSizedFile(path_, kLogRotationSize));
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);  // "=== start ===" takes it past the size
  Log(L"after rotation");

  // The full log is closed with an end line before it is renamed. Its size therefore grows by the
  // start line that crossed the limit and by that end line, but not by the line logged afterwards.
  ASSERT_TRUE(Exists(old_));
  EXPECT_EQ(SizeOf(old_),
            kLogRotationSize + LineBytes(L"=== start ===") + LineBytes(L"==== end ===="));
  // Only the tail is parsed, because the file starts with the filler that gave it its size.
  const std::string tail = ReadTail(old_, LineBytes(L"==== end ===="));
  const LogText end = ParseLog(tail);
  ASSERT_TRUE(end.ok) << end.problem;
  ASSERT_EQ(end.lines.size(), 1u);
  EXPECT_EQ(MessageOf(end.lines[0]), L"==== end ====");
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ===", L"after rotation"}));
}

TEST_F(LoggerTest, DropsTheFullLogWhileAnOldOneExists) {
  ASSERT_TRUE(ScratchFolder::MakeFolders(folder_));
  // This text stands for an earlier ".old" file, which must survive unchanged while the full log
  // itself is discarded.
  ASSERT_TRUE(ScratchFolder::WriteBytes(old_, "kept"));
  ASSERT_TRUE(ScratchFolder::MakeSizedFile(path_, kLogRotationSize + 1));
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  Log(L"after rotation");

  std::string old;
  ASSERT_TRUE(ScratchFolder::ReadBytes(old_, &old));
  EXPECT_EQ(old, "kept");
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ===", L"after rotation"}));
}

TEST_F(LoggerTest, FileOfExactlyTheRotationSizeStays) {
  ASSERT_TRUE(ScratchFolder::MakeFolders(folder_));
  // The file starts short by just the two lines to come. With an 8-character tag these are 100 and
  // 76 bytes, so it would begin 176 bytes below the limit and end exactly on it.
  ASSERT_TRUE(ScratchFolder::MakeSizedFile(
      path_, kLogRotationSize - LineBytes(L"=== start ===") - LineBytes(L"x")));
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  Log(L"x");
  EXPECT_EQ(SizeOf(path_), kLogRotationSize);
  EXPECT_FALSE(Exists(old_));

  Log(L"y");  // one byte more is past the size
  EXPECT_TRUE(Exists(old_));
  // The size is checked after a line is written, so "y" went into the old file and the new one
  // holds only its start line.
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ==="}));
}

// Lines reach the end of the file even when another writer appended since
// the log was opened.
TEST_F(LoggerTest, AppendsAtTheCurrentEndOfTheFile) {
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  // Another writer adds a line behind the log's back.
  const std::wstring foreign = L"2000-01-01 00:00:00.000 (other.exe:1) foreign\r\n";
  {
    // Opening a second writer works only while the log shares write access. The inner scope closes
    // this handle before the log writes again.
    FileHandle other(path_);
    ASSERT_TRUE(other.Open(OpenMode::Append));
    other.Write(foreign.data(), static_cast<uint32_t>(foreign.size() * 2));
  }
  // A log that kept its own write position would overwrite the foreign line here.
  Log(L"mine");
  EXPECT_EQ(Messages(path_), (std::vector<std::wstring>{L"=== start ===", L"foreign", L"mine"}));
}

TEST_F(LoggerTest, DeletedFileClosesTheLog) {
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  // This second handle lets the test ask about the file's deletion after its name has been
  // deleted. It shares delete access, without which DeleteFileW would fail.
  HANDLE probe = CreateFileW(path_.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(probe, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(DeleteFileW(path_.c_str()));
  const bool shown = IsDeletePending(probe);
  // The handle must be closed before the final check, as it could keep the deleted file's name in
  // place.
  CloseHandle(probe);
  if (!shown) {
    GTEST_SKIP() << "Wine reports no delete-pending state for a deleted file that is still "
                    "open (NtQueryInformationFile leaves DeletePending clear), so the log "
                    "cannot see the deletion here";
  }
  Log(L"dropped");
  // The second line shows that a log closed by the deletion stays closed and does not create the
  // file anew.
  Log(L"dropped too");
  DestroyLoggerInstance(false);
  EXPECT_FALSE(Exists(path_));
}

}  // namespace

namespace {

// After the unload deleted LogLock, an object of the DLL may still be made
// or released (another module's detach at process exit): nothing may enter
// the lock then. Its memory is left in a state no live lock has (held by a
// thread that does not exist), so a use of it would wait for ever or fault;
// the uses run on a thread of their own and must end.
TEST_F(LoggerTest, AfterTheUnloadNothingTakesTheLock) {
  ASSERT_TRUE(SetSwitch(1));
  CreateLoggerInstance(kLogFileName);
  ASSERT_TRUE(HasLogger());
  DestroyLoggerInstance(true);
  DropLogLock();
  LeaveHeldByNoThread(&LogLock);
  RunOrEndFailed(
      [] {
        Log(L"after the unload");
        EXPECT_FALSE(UpdateLoggingFromRegistry());
        { RefCountedObject object; }
        CreateLoggerInstance(kLogFileName);
        DestroyLoggerInstance(true);
      },
      "a use after the unload");
  for (const std::wstring& message : Messages(path_)) {
    EXPECT_NE(message, L"after the unload") << "nothing is logged after the unload";
  }
  InitLogLock();
  EXPECT_FALSE(HasLogger());
}

}  // namespace
