// A COM server built on the shell-extension runtime for the runtime's tests:
// one trivial class, its factory, and a few hooks that let a test look
// inside the DLL's own copy of the runtime's globals.
#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <iterator>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/ClassId.h"
#include "shellext/common/ClassObjectTable.h"
#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/RefCountedObject.h"
#include "sync/util/ScopedLock.h"
#include "sync/util/UniqueHandle.h"
#include "tests/support/UnknownOnlyObject.h"
#include "tests/shellext/common/testserver/TestServerHooks.h"

namespace {

// The class the factory makes: IUnknown only.
class TestObject : public UnknownOnlyObject {};

DWORD WINAPI HoldLogLock(void* ready) {
  EnterCriticalSection(&LogLock);
  SetEvent(static_cast<HANDLE>(ready));
  Sleep(INFINITE);
  return 0;
}

const ClassObjectEntry kTestClasses[] = {
    {ClassIdIndex::ContextMenuUser, CreateClassFactory<TestObject>},
};

const ClassObjectTable kTestClassObjects = {L"\\ShellExtTS.log", kTestClasses,
                                            std::size(kTestClasses)};

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return GetClassObject(kTestClassObjects, rclsid, riid, ppv);
}

extern "C" {

int WINAPI TestServerLiveObjects() { return LiveObjectCount; }

const wchar_t* WINAPI TestServerModulePath() { return ModulePath.c_str(); }

BOOL WINAPI TestServerHasLogger() {
  ScopedLock lock(&LogLock);
  return LoggerInstance != nullptr;
}

void WINAPI TestServerLog(const wchar_t* text) { Log(L"%s", text); }

void WINAPI TestServerHoldLogLock() {
  UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle thread(CreateThread(nullptr, 0, HoldLogLock, ready.Get(), 0, nullptr));
  WaitForSingleObject(ready.Get(), INFINITE);
}

}  // extern "C"
