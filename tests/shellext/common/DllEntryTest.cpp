// The runtime as a DLL sees it: the test server (a COM server built on the
// runtime) is loaded with LoadLibrary and driven through its exports, in this
// process and in host processes of its own.
#include "shellext/common/DllEntry.h"

#include <gtest/gtest.h>
#include <shobjidl.h>
#include <unknwn.h>

#include <string>
#include <vector>

#include "shellext/common/ClassId.h"
#include "tests/shellext/common/testserver/TestServerHooks.h"
#include "tests/support/LogFixture.h"
#include "tests/support/ProcessStart.h"

namespace {

using namespace logfixture;

using DllGetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using NoArgumentFunction = HRESULT(WINAPI*)();
using GetExtVersionFunction = HRESULT(WINAPI*)(int*);

std::wstring BesideThisProgram(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder + name;
}

template <class Function>
Function Export(HMODULE module, const char* name) {
  // The detour through void (*)() keeps compilers from warning about a cast between unlike
  // function types. A missing export comes back as null.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A key that exists but may not be read counts as absent, since any failure to open it gives
// false.
bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// How long a host may take to answer or to end: far longer than it takes
// to start, load the server and end on a busy machine.
constexpr DWORD kHostLimitMs = 60000;

// A host process of the test server with its standard input and output
// connected to this process.
class Host {
 public:
  ~Host() {
    if (process_) {
      // A test that stops at a failed assertion leaves its host running; ending it here keeps it
      // from outliving the test.
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    if (input_) CloseHandle(input_);
    if (output_) CloseHandle(output_);
  }

  bool Start(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherit, 0)) return false;
    if (!CreatePipe(&output_, &childOutput, &inherit, 0)) return false;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + BesideThisProgram(L"testserverhost.exe") + L"\" " + arguments;
    PROCESS_INFORMATION info = {};
    BOOL started = processstart::Start(nullptr, &command[0], TRUE, 0, &startup, &info);
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
  }

  void Send(const std::string& line) {
    // The newline marks the end of a command, just as Receive takes one as the end of an answer.
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }

  // The next line the host writes, or empty after kHostLimitMs.
  std::string Receive() {
    std::string line;
    const DWORD deadline = GetTickCount() + kHostLimitMs;
    while (static_cast<LONG>(deadline - GetTickCount()) > 0) {
      DWORD available = 0;
      if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available == 0) {
        Sleep(1);
        continue;
      }
      char ch = 0;
      DWORD got = 0;
      if (!ReadFile(output_, &ch, 1, &got, nullptr) || got != 1) break;
      if (ch == '\n') return line;
      line.push_back(ch);
    }
    return std::string();
  }

  // The exit code, or -1 when the process has not ended within timeout.
  long Finish(DWORD timeout) {
    if (WaitForSingleObject(process_, timeout) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  DWORD id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  DWORD id_ = 0;
};

class DllEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an interrupted earlier run may have left; tests that expect a log set the switch
    // themselves.
    RemoveSwitch();
    log_ = LogFolder() + L"\\ShellExtTS.log";
    DeleteFileW(log_.c_str());
    path_ = BesideThisProgram(L"testserver.dll");
  }
  void TearDown() override {
    // The library goes first because unloading it closes the log, which is deleted below.
    if (server_) FreeLibrary(server_);
    RemoveSwitch();
    DeleteFileW(log_.c_str());
  }

  void Load() {
    server_ = LoadLibraryW(path_.c_str());
    ASSERT_NE(server_, nullptr) << "testserver.dll beside the test program";
    getClassObject_ = Export<DllGetClassObjectFunction>(server_, "DllGetClassObject");
    ASSERT_NE(getClassObject_, nullptr);
  }
  void Unload() {
    FreeLibrary(server_);
    // Cleared so that TearDown does not free the library a second time.
    server_ = nullptr;
  }
  int LiveObjects() {
    return Export<TestServerLiveObjectsFunction>(server_, "TestServerLiveObjects")();
  }
  bool HasLogger() { return Export<TestServerHasLoggerFunction>(server_, "TestServerHasLogger")(); }
  std::wstring ModulePath() {
    return Export<TestServerModulePathFunction>(server_, "TestServerModulePath")();
  }
  std::vector<std::wstring> Messages() {
    std::vector<std::wstring> messages;
    // The file is read afresh on each call, so a test can look at the log while the DLL still has
    // it open, and again after Unload.
    for (const std::wstring& line : ParseLog(ReadAll(log_)).lines)
      messages.push_back(MessageOf(line));
    return messages;
  }

  std::wstring log_;
  std::wstring path_;
  HMODULE server_ = nullptr;
  DllGetClassObjectFunction getClassObject_ = nullptr;
};

TEST_F(DllEntryTest, SmallExportsAnswerWithoutTouchingTheRegistry) {
  Load();
  const std::wstring classKey = L"Software\\Classes\\CLSID\\" + ClassIdStrings[0];
  // The keys may or may not exist on this machine, so the test compares their state before and
  // after the calls instead of expecting them absent.
  const bool userKey = KeyExists(HKEY_CURRENT_USER, classKey);
  const bool machineKey = KeyExists(HKEY_LOCAL_MACHINE, classKey);

  int version = 0;
  EXPECT_EQ(Export<GetExtVersionFunction>(server_, "GetExtVersion")(&version), S_OK);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(Export<NoArgumentFunction>(server_, "DllRegisterServer")(), S_OK);
  EXPECT_EQ(Export<NoArgumentFunction>(server_, "DllUnregisterServer")(), S_OK);

  EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, classKey), userKey);
  EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, classKey), machineKey);
}

TEST_F(DllEntryTest, LoadAndUnloadAloneLogNothing) {
  ASSERT_TRUE(SetSwitch(1));
  Load();
  // With the switch on, a missing logger shows that loading alone prepares nothing; that waits for
  // the first DllGetClassObject call.
  EXPECT_FALSE(HasLogger());
  EXPECT_EQ(ModulePath(), L"");
  Unload();
  EXPECT_FALSE(Exists(log_));
}

TEST_F(DllEntryTest, FirstClassObjectCallPreparesTheModuleWhateverTheClass) {
  ASSERT_TRUE(SetSwitch(1));
  Load();
  void* object = reinterpret_cast<void*>(1);
  // A valid identifier that this server does not serve: the call is refused, yet it still prepares
  // the module.
  CLSID other = MakeClassId(ClassIdIndex::RWFolderOverlay);
  EXPECT_EQ(getClassObject_(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(LiveObjects(), 0);
  EXPECT_TRUE(HasLogger());
  // Compared without regard to case, as Windows paths may differ in case and name the same file.
  EXPECT_EQ(lstrcmpiW(ModulePath().c_str(), path_.c_str()), 0)
      << std::string(path_.begin(), path_.end());
  EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"=== start ==="}));

  // Later calls make no second logger.
  EXPECT_EQ(getClassObject_(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"=== start ==="}));

  // Unloading closes the log.
  Unload();
  EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"=== start ===", L"==== end ===="}));
}

TEST_F(DllEntryTest, HandsOutCountedObjectsThroughItsFactory) {
  Load();
  CLSID id = MakeClassId(ClassIdIndex::ContextMenuUser);

  void* notAFactory = reinterpret_cast<void*>(1);
  // The class is served here but the interface is not one of a factory's, hence E_NOINTERFACE and
  // not CLASS_E_CLASSNOTAVAILABLE. The live count of 0 shows that no factory was kept.
  EXPECT_EQ(getClassObject_(id, IID_IContextMenu, &notAFactory), E_NOINTERFACE);
  EXPECT_EQ(notAFactory, nullptr);
  EXPECT_EQ(LiveObjects(), 0);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(id, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(LiveObjects(), 1);
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  // The factory and its instance count separately, so the module holds two live objects until both
  // are released.
  EXPECT_EQ(LiveObjects(), 2);
  void* aggregated = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(object, IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(LiveObjects(), 0);
}

// At the end of a process DllMain's detach closes the log, unless a thread
// that was ended still holds the log lock: then it must not wait for it.
// (Wine hands an orphaned critical section to whoever enters it during
// process shutdown instead of blocking, and Windows ends the process at once;
// what shows here is whether the closing line was written under a lock that
// another thread held.)
TEST_F(DllEntryTest, ProcessEndClosesTheLogUnlessAnEndedThreadHoldsItsLock) {
  ASSERT_TRUE(SetSwitch(1));
  {
    Host host;
    ASSERT_TRUE(host.Start(L"exit"));
    ASSERT_EQ(host.Finish(kHostLimitMs), 0) << "the host did not end";
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"=== start ===", L"==== end ===="}));
  }
  DeleteFileW(log_.c_str());
  {
    Host host;
    ASSERT_TRUE(host.Start(L"exit-holding-lock"));
    ASSERT_EQ(host.Finish(kHostLimitMs), 0) << "the host did not end";
    EXPECT_EQ(Messages(), (std::vector<std::wstring>{L"=== start ==="}));
  }
}

// Several programs show shell menus at once: each appends to the same log
// file through its own handle, and no line overwrites another.
TEST_F(DllEntryTest, TwoProcessesAppendToOneLog) {
  ASSERT_TRUE(SetSwitch(1));
  Host first, second;
  ASSERT_TRUE(first.Start(L"serve"));
  ASSERT_EQ(first.Receive(), "ready");
  ASSERT_TRUE(second.Start(L"serve"));
  ASSERT_EQ(second.Receive(), "ready");

  std::vector<std::wstring> expected{L"=== start ===", L"=== start ==="};
  std::vector<DWORD> writers{first.id(), second.id()};
  for (int round = 0; round < 3; ++round) {
    for (Host* host : {&first, &second}) {
      std::string message = "line " + std::to_string(round) + " of " + std::to_string(host->id());
      host->Send("log " + message);
      ASSERT_EQ(host->Receive(), "ok");
      expected.emplace_back(message.begin(), message.end());
      writers.push_back(host->id());
    }
  }
  first.Send("quit");
  ASSERT_EQ(first.Finish(kHostLimitMs), 0);
  second.Send("quit");
  ASSERT_EQ(second.Finish(kHostLimitMs), 0);
  expected.insert(expected.end(), {L"==== end ====", L"==== end ===="});
  writers.insert(writers.end(), {first.id(), second.id()});

  const LogText text = ParseLog(ReadAll(log_));
  ASSERT_TRUE(text.ok) << text.problem;
  ASSERT_EQ(text.lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MessageOf(text.lines[i]), expected[i]);
    EXPECT_EQ(TagOf(text.lines[i]), L"testserverhost.exe:" + std::to_wstring(writers[i]));
  }
}

}  // namespace
