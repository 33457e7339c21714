#include "shellext/menu/CommandSender.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/CommandPipe.h"
#include "shellext/menu/InstallLocation.h"
#include "support/BencodeText.h"
#include "support/CommandPipeServer.h"
#include "support/ScratchFolder.h"
#include "support/StandIn.h"
#include "support/UninstallKey.h"
#include "support/WaitUntil.h"

namespace {

// A short wait, so that the cases that wait in vain end soon. A case that
// expects a delivery waits as the product does (PipeWait{}).
const PipeWait kShortWait = {20, 2};

// True once the live objects number count, false when they still do not
// after kClientLimitMs (longer than a worker lives).
bool LiveCountBecomes(int32_t count) {
  const volatile int32_t& live = LiveObjectCount;
  return WaitUntil([&] { return live == count; }, kClientLimitMs);
}

std::unique_ptr<CommandQueue> QueueOf(MenuAction action, const std::vector<std::wstring>& paths) {
  return MakeCommandQueue(action, paths);
}

// The tests' stand-in for the application: it gets what a client wrote even
// when the client came, wrote and went before the server waited for it, and
// tells a client that wrote nothing from none at all.
TEST(CommandPipeServerTest, ReceivesWhatAClientWroteWhateverTheOrder) {
  const struct {
    const char* client;
    std::vector<std::string> written;  // empty: no client
    bool gone;                         // the client has closed before the server waits
    bool expected;
  } cases[] = {
      {"gone before the server waited", {"first", "second"}, true, true},
      {"still connected", {"only"}, false, true},
      {"wrote nothing and went", {}, true, true},
      {"none", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    PipeServerOptions later;
    later.listenOnRequest = true;
    CommandPipeServer server(kUserPipe, kUserMutex, later);
    HANDLE client = INVALID_HANDLE_VALUE;
    if (c.expected) {
      client = CreateFileW(kUserPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(client, INVALID_HANDLE_VALUE);
      DWORD mode = PIPE_READMODE_MESSAGE;
      ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
      for (const std::string& message : c.written) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(client, message.data(), static_cast<DWORD>(message.size()), &written,
                              nullptr));
      }
      if (c.gone) CloseHandle(client);
    }
    server.Proceed();
    if (c.expected && !c.gone) CloseHandle(client);
    EXPECT_EQ(c.expected ? server.Finish() : server.FinishWithoutWaiting(), c.expected);
    EXPECT_EQ(server.messages(), c.written);
  }
}

TEST(CommandSenderTest, WritesOneMessageEachInQueueOrder) {
  CommandPipeServer server(kUserPipe, kUserMutex);
  std::vector<std::wstring> paths = {L"C:\\Data\\1.txt", L"C:\\Data\\\u00e9t\u00e9",
                                     L"C:\\Data\\3"};
  CommandSenderThread(kUserPipe, QueueOf(MenuAction::RemoveFromThisDevice, paths));
  ASSERT_TRUE(server.Finish());
  ASSERT_EQ(server.messages().size(), 3u);
  EXPECT_EQ(server.messages()[0], "d6:actioni5e4:path13:C:\\Data\\1.txte");
  EXPECT_EQ(server.messages()[1],
            "d6:actioni5e4:path13:C:\\Data\\\xc3\xa9t\xc3\xa9"
            "e");
  EXPECT_EQ(server.messages()[2], "d6:actioni5e4:lasti1e4:path9:C:\\Data\\3e");
  for (size_t i = 0; i < 3; ++i) {
    BencodedDict decoded;
    ASSERT_TRUE(DecodeGuarded(server.messages()[i], &decoded)) << i;
    EXPECT_EQ(decoded.GetInt("action"), 5);
    EXPECT_EQ(decoded.Find("path")->GetText(), paths[i]);
    EXPECT_EQ(decoded.Find("last") != nullptr, i == 2) << i;
  }
}

TEST(CommandSenderTest, ShareIsOneMessageOnTheServicePipe) {
  CommandPipeServer server(kServicePipe, kServiceMutex);
  CommandSenderThread(kServicePipe,
                      QueueOf(MenuAction::Share, {L"C:\\Data\\a.txt", L"C:\\Data\\b"}));
  ASSERT_TRUE(server.Finish());
  EXPECT_EQ(
      server.messages(),
      std::vector<std::string>{"d6:actioni7e5:filesl13:C:\\Data\\a.txt9:C:\\Data\\be4:lasti1ee"});
}

TEST(CommandSenderTest, EmptyQueueConnectsAndWritesNothing) {
  CommandPipeServer server(kUserPipe, kUserMutex);
  CommandSenderThread(kUserPipe, QueueOf(MenuAction::SyncToThisDevice, {}));
  EXPECT_TRUE(server.Finish());
  EXPECT_TRUE(server.messages().empty());
}

// The application may announce itself a moment before its pipe instance
// exists; the command still arrives.
TEST(CommandSenderTest, PipeThatAppearsAfterItsMutexStillGetsTheCommand) {
  CommandPipeServer server(kUserPipe, kUserMutex, {400});
  SendCommandQueue(kUserPipe, QueueOf(MenuAction::RemoveFromAllDevices, {L"C:\\Data\\a.txt"}),
                   PipeWait{});
  ASSERT_TRUE(server.Finish());
  EXPECT_EQ(server.messages(),
            std::vector<std::string>{"d6:actioni6e4:lasti1e4:path13:C:\\Data\\a.txte"});
}

// The worker counts as a live object while it runs, and only then.
TEST(CommandSenderTest, NoServerEndsQuietly) {
  int32_t before = LiveObjectCount;
  SendCommandQueue(kUserPipe, QueueOf(MenuAction::RemoveFromThisDevice, {L"C:\\a"}), kShortWait);
  SendCommandQueue(L"\\\\.\\pipe\\no-such-pipe-here", QueueOf(MenuAction::Share, {}), kShortWait);
  EXPECT_EQ(LiveObjectCount, before);
}

// Under a busy pipe (its one instance serving another client) the sender
// waits within its limit instead of dropping the command.
TEST(CommandSenderTest, BusyPipeIsWaitedFor) {
  CommandPipeServer server(kUserPipe, kUserMutex, {0, false, 600});
  SendCommandQueue(kUserPipe, QueueOf(MenuAction::RemoveFromThisDevice, {L"C:\\Data\\a"}),
                   PipeWait{});
  ASSERT_TRUE(server.Finish());
  EXPECT_EQ(server.messages(),
            std::vector<std::string>{"d6:actioni5e4:lasti1e4:path9:C:\\Data\\ae"});
}

// The commands are messages: a server whose pipe cannot be read in message
// mode gets nothing, rather than a stream it would split elsewhere.
TEST(CommandSenderTest, ByteTypePipeGetsNothing) {
  {
    HANDLE probe = CreateNamedPipeW(L"\\\\.\\pipe\\vove-byte-probe", PIPE_ACCESS_INBOUND,
                                    PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileW(L"\\\\.\\pipe\\vove-byte-probe", GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    const BOOL switched = SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
    CloseHandle(client);
    CloseHandle(probe);
    if (switched) {
      GTEST_SKIP() << "the platform switches a byte-type pipe to message mode (Wine does; "
                      "Windows refuses with ERROR_INVALID_PARAMETER)";
    }
  }
  CommandPipeServer server(kUserPipe, kUserMutex, {0, true, 0});
  SendCommandQueue(kUserPipe, QueueOf(MenuAction::RemoveFromThisDevice, {L"C:\\Data\\a"}),
                   PipeWait{});
  EXPECT_TRUE(server.Finish());
  EXPECT_TRUE(server.messages().empty());
}

class MutexSet {
 public:
  MutexSet(bool local, bool global) {
    if (local) local_ = CreateMutexW(nullptr, FALSE, kUserMutex);
    if (global) global_ = CreateMutexW(nullptr, FALSE, kServiceMutex);
  }
  ~MutexSet() {
    if (local_) CloseHandle(local_);
    if (global_) CloseHandle(global_);
  }

 private:
  HANDLE local_ = nullptr;
  HANDLE global_ = nullptr;
};

// Whether "Local\" and "Global\" name the same object here (so in a session
// that is not the console's; Wine has one namespace for both).
bool NamespacesAreOne() {
  MutexSet global(false, true);
  HANDLE local = OpenMutexW(SYNCHRONIZE, FALSE, kUserMutex);
  if (local == nullptr) return false;
  CloseHandle(local);
  return true;
}

TEST(GetCommandPipeNameTest, ScopeAndMutexesChooseThePipe) {
  struct Case {
    int32_t scope;
    bool local;
    bool global;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {0, true, false, kUserPipe},   {0, false, true, kServicePipe}, {0, true, true, kUserPipe},
      {0, false, false, L""},        {1, true, false, kUserPipe},    {1, false, true, L""},
      {1, false, false, L""},        {2, false, true, kServicePipe}, {2, true, false, L""},
      {2, true, true, kServicePipe}, {2, false, false, L""},         {3, true, true, L""},
      {-1, true, true, L""},
  };
  bool oneNamespace = NamespacesAreOne();
  for (const Case& c : cases) {
    // With one namespace either mutex is both; only the rows that hold for
    // both can be told apart.
    if (oneNamespace && c.local != c.global) continue;
    MutexSet mutexes(c.local, c.global);
    EXPECT_EQ(GetCommandPipeName(c.scope), c.expected)
        << c.scope << " local " << c.local << " global " << c.global;
  }
  if (oneNamespace) {
    GTEST_SKIP() << "\"Local\\\" and \"Global\\\" mutexes are one object here; rows with only one "
                    "of them were not checked";
  }
}

// Starting the application: a stand-in copied as "Talvero Vove.exe" into a
// scratch install folder named in the per-user Uninstall key.
class StartApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    install_ = folder_ / L"Install Folder";
    ASSERT_TRUE(ScratchFolder::MakeFolders(install_));
    exe_ = DesktopAppPath(install_);
    ASSERT_TRUE(CopyFileW((folder + L"VoveStandIn.exe").c_str(), exe_.c_str(), FALSE));
    ASSERT_TRUE(UninstallKey::Set(HKEY_CURRENT_USER, KEY_WOW64_64KEY, install_));
    ASSERT_EQ(GetCommandPipeName(1), L"") << "the per-user mutex exists already";
  }

  // A record file of the stand-in, read once the stand-in has ended (it
  // writes each before its end).
  bool ReadRecord(const wchar_t* name, std::string* bytes) {
    EXPECT_TRUE(standin::WaitForEnd(exe_)) << "the stand-in still runs";
    return ScratchFolder::ReadBytes(install_ + L"\\" + name, bytes);
  }

  // Once the stand-in has ended, its program file can go with the folder.
  void TearDown() override {
    standin::WaitForEnd(exe_);
    for (int i = 0; i < 200 && GetFileAttributesW(exe_.c_str()) != INVALID_FILE_ATTRIBUTES &&
                    !DeleteFileW(exe_.c_str());
         ++i) {
      Sleep(50);
    }
  }

  ScratchFolder folder_;
  UninstallKey key_;
  std::wstring install_;
  std::wstring exe_;
};

std::vector<std::string> SplitRecord(const std::string& record) {
  std::vector<std::string> messages;
  size_t at = 0;
  while (at < record.size()) {
    size_t colon = record.find(':', at);
    if (colon == std::string::npos) break;
    size_t length = std::stoul(record.substr(at, colon - at));
    messages.push_back(record.substr(colon + 1, length));
    at = colon + 1 + length;
  }
  return messages;
}

TEST_F(StartApplicationTest, StartsTheApplicationAndDeliversOnceItsPipeExists) {
  SendCommandQueue(L"",
                   QueueOf(MenuAction::RemoveFromThisDevice, {L"C:\\Data\\a.txt", L"C:\\Data\\b"}),
                   PipeWait{});
  std::string record;
  ASSERT_TRUE(ReadRecord(L"received.bin", &record));
  EXPECT_EQ(SplitRecord(record),
            (std::vector<std::string>{"d6:actioni5e4:path13:C:\\Data\\a.txte",
                                      "d6:actioni5e4:lasti1e4:path9:C:\\Data\\be"}));
  // Started without arguments, under its quoted full path.
  std::string commandLine;
  ASSERT_TRUE(ScratchFolder::ReadBytes(install_ + L"\\commandline.bin", &commandLine));
  std::wstring quoted = L"\"" + exe_ + L"\"";
  EXPECT_EQ(
      std::wstring(reinterpret_cast<const wchar_t*>(commandLine.data()), commandLine.size() / 2),
      quoted);
}

TEST_F(StartApplicationTest, GivesUpWhenThePipeNeverAppears) {
  ASSERT_TRUE(ScratchFolder::WriteBytes(install_ + L"\\standin-mode.txt", "idle"));
  DWORD start = GetTickCount();
  SendCommandQueue(L"", QueueOf(MenuAction::RemoveFromThisDevice, {L"C:\\a"}), kShortWait);
  DWORD elapsed = GetTickCount() - start;
  std::string commandLine;
  EXPECT_TRUE(ReadRecord(L"commandline.bin", &commandLine)) << "the application was not started";
  // It waited out the limit (whole seconds, so at least one) and came back.
  EXPECT_GE(elapsed, 1000u);
}

TEST_F(StartApplicationTest, StartsNothingWithoutAnExecutableOrInstallLocation) {
  ASSERT_TRUE(DeleteFileW(exe_.c_str()));
  ASSERT_TRUE(CreateDirectoryW(exe_.c_str(), nullptr));  // a folder of that name
  SendCommandQueue(L"", QueueOf(MenuAction::Share, {L"C:\\a"}), kShortWait);
  ASSERT_TRUE(RemoveDirectoryW(exe_.c_str()));
  SendCommandQueue(L"", QueueOf(MenuAction::Share, {L"C:\\a"}), kShortWait);
  UninstallKey::RemoveAll();
  SendCommandQueue(L"", QueueOf(MenuAction::Share, {L"C:\\a"}), kShortWait);
  std::string ignored;
  EXPECT_FALSE(ScratchFolder::ReadBytes(install_ + L"\\commandline.bin", &ignored));
}

TEST(StartCommandSenderTest, DetachedWorkerDelivers) {
  const int32_t before = LiveObjectCount;
  CommandPipeServer server(kUserPipe, kUserMutex);
  ASSERT_TRUE(StartCommandSender(
      kUserPipe, MenuAction::CancelReceiving,
      std::make_shared<const std::vector<std::wstring>>(1, L"C:\\Data\\c.pdf.tvls")));
  // The worker is detached: the server's end of the pipe shows it is done.
  ASSERT_TRUE(server.Finish());
  EXPECT_EQ(server.messages(),
            std::vector<std::string>{"d6:actioni4e4:lasti1e4:path18:C:\\Data\\c.pdf.tvlse"});
  // Its live count goes too, before the next case counts.
  EXPECT_TRUE(LiveCountBecomes(before)) << "the worker still counts after its delivery";
}

// The worker counts as one live object for its whole run, its wait for the
// pipe included, and no longer once it is done.
TEST(StartCommandSenderTest, TheWorkerIsOneLiveObjectUntilItEnds) {
  const int32_t before = LiveObjectCount;
  // The mutex is there, the pipe only once the worker was seen waiting.
  PipeServerOptions later;
  later.pipeOnRequest = true;
  CommandPipeServer server(kUserPipe, kUserMutex, later);
  ASSERT_TRUE(StartCommandSender(kUserPipe, MenuAction::Share,
                                 std::make_shared<const std::vector<std::wstring>>(1, L"C:\\a")));
  EXPECT_TRUE(LiveCountBecomes(before + 1)) << "while it waits for the pipe";
  server.Proceed();
  ASSERT_TRUE(server.Finish());
  EXPECT_EQ(server.messages(), std::vector<std::string>{"d6:actioni7e5:filesl4:C:\\ae4:lasti1ee"});
  EXPECT_TRUE(LiveCountBecomes(before)) << "once it is done";
}

}  // namespace
