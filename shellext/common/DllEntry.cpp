#include "shellext/common/DllEntry.h"

#include <new>

#include "shellext/common/EmulatedTls.h"
#include "shellext/common/Logger.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/common/StaticMutexes.h"

namespace __gnu_cxx {
// libstdc++'s: frees the emergency pool for exceptions that it allocates
// when the DLL starts, and frees nowhere else.
void __freeres();
}  // namespace __gnu_cxx

namespace {

INIT_ONCE FirstCallOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK RunFirstCall(PINIT_ONCE, PVOID logFileName, PVOID*) {
  try {
    if (ModulePath.empty()) {
      wchar_t path[MAX_PATH] = {};
      GetModuleFileNameW(ModuleHandle, path, MAX_PATH);
      path[MAX_PATH - 1] = L'\0';
      ModulePath = path;
    }
    CreateLoggerInstance(static_cast<const wchar_t*>(logFileName));
  } catch (const std::bad_alloc&) {
    // Without memory for the path or the logger the DLL runs without them.
  }
  return TRUE;
}

}  // namespace

void InitializeModuleOnFirstCall(const wchar_t* logFileName) {
  InitOnceExecuteOnce(&FirstCallOnce, RunFirstCall, const_cast<wchar_t*>(logFileName), nullptr);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ModuleHandle = instance;
      break;
    case DLL_THREAD_DETACH:
      ReleaseThreadLocals();
      break;
    case DLL_PROCESS_DETACH:
      // reserved is set when the whole process ends: its other threads are
      // gone, and one of them may have been ended holding LogLock.
      DestroyLoggerInstance(reserved != nullptr);
      // A FreeLibrary: the pool, the threads' copies of the runtime's
      // thread-local variables and the state of its static mutexes would
      // stay behind in the host at each unload.
      if (!reserved) {
        __gnu_cxx::__freeres();
        ReleaseAllThreadLocals();
        DestroyStaticMutexesAtUnload();
      }
      break;
    default:
      break;
  }
  return TRUE;
}

HRESULT WINAPI DllRegisterServer() { return S_OK; }

HRESULT WINAPI DllUnregisterServer() { return S_OK; }

HRESULT WINAPI GetExtVersion(int* version) {
  *version = 2;
  return S_OK;
}
