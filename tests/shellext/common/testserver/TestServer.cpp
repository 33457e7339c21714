// A COM server built on the shell-extension runtime for the runtime's tests:
// one trivial class, its factory, and a few hooks that let a test look
// inside the DLL's own copy of the runtime's globals.
#include <windows.h>
#include <unknwn.h>

#include <cstdint>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/ClassId.h"
#include "shellext/common/DllEntry.h"
#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/RefCountedObject.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/UnknownOnlyObject.h"
#include "tests/shellext/common/testserver/TestServerHooks.h"

extern const wchar_t LogFileName[] = L"\\ShellExtTS.log";

namespace {

// The class the factory makes: IUnknown only.
class TestObject : public UnknownOnlyObject {};

DWORD WINAPI HoldLogLock(void* ready) {
  EnterCriticalSection(&LogLock);
  SetEvent(static_cast<HANDLE>(ready));
  Sleep(INFINITE);
  return 0;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  InitializeModuleOnFirstCall();
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, MakeClassId(ClassIdIndex::ContextMenuUser))) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return CreateClassFactory<TestObject>(riid, ppv);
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
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, HoldLogLock, ready, 0, nullptr);
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(thread);
  CloseHandle(ready);
}

}  // extern "C"
