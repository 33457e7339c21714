// A host process for the test server, so that tests can watch what the DLL
// does in a process of its own: several writers of one log, and the end of a
// process whose log lock is held by a thread.
//
//   testserverhost serve              loads the DLL, makes its first class
//                                     object, then reads commands from stdin:
//                                     "log <text>" (answers "ok"), "quit".
//   testserverhost exit               loads the DLL, makes its first class
//                                     object and ends the process.
//   testserverhost exit-holding-lock  the same, with a thread inside the log
//                                     lock when the process ends.
#include <windows.h>
#include <unknwn.h>

#include <cstring>
#include <string>

#include "shellext/common/ClassId.h"
#include "tests/shellext/common/testserver/TestServerHooks.h"

namespace {

using DllGetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

HMODULE LoadServer() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll(path);
  dll.resize(dll.find_last_of(L'\\') + 1);
  dll += L"testserver.dll";
  return LoadLibraryW(dll.c_str());
}

bool MakeFirstClassObject(HMODULE server) {
  auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(server, "DllGetClassObject")));
  if (!getClassObject) return false;
  IClassFactory* factory = nullptr;
  CLSID id = MakeClassId(ClassIdIndex::ContextMenuUser);
  if (FAILED(getClassObject(id, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    return false;
  }
  factory->Release();
  return true;
}

template <class Function>
Function Hook(HMODULE server, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(server, name)));
}

bool ReadCommand(HANDLE input, std::string* line) {
  line->clear();
  char ch = 0;
  DWORD got = 0;
  while (ReadFile(input, &ch, 1, &got, nullptr) && got == 1) {
    if (ch == '\n') return true;
    if (ch != '\r') line->push_back(ch);
  }
  return !line->empty();
}

void Answer(HANDLE output, const char* text) {
  DWORD written = 0;
  WriteFile(output, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

int Serve(HMODULE server) {
  auto log = Hook<TestServerLogFunction>(server, "TestServerLog");
  if (!log) return 3;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  Answer(output, "ready\n");
  std::string line;
  while (ReadCommand(input, &line)) {
    if (line == "quit") break;
    if (line.compare(0, 4, "log ") == 0) {
      std::wstring text(line.begin() + 4, line.end());
      log(text.c_str());
      Answer(output, "ok\n");
    }
  }
  FreeLibrary(server);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HMODULE server = LoadServer();
  if (!server || !MakeFirstClassObject(server)) return 1;
  std::string command = argv[1];
  if (command == "serve") return Serve(server);
  if (command == "exit") ExitProcess(0);
  if (command == "exit-holding-lock") {
    auto hold = Hook<TestServerHoldLogLockFunction>(server, "TestServerHoldLogLock");
    if (!hold) return 3;
    hold();
    // The process ends with the thread inside LogLock; DllMain's process
    // detach must not wait for it.
    ExitProcess(0);
  }
  return 2;
}
