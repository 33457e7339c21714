// The test server's own exports beside the runtime's: windows into its copy
// of the runtime's globals. Looked up with GetProcAddress by the tests.
#pragma once

#include <windows.h>

extern "C" {
// LiveObjectCount of the DLL.
using TestServerLiveObjectsFunction = int(WINAPI*)();
// ModulePath of the DLL.
using TestServerModulePathFunction = const wchar_t*(WINAPI*)();
// Whether the DLL has its Logger.
using TestServerHasLoggerFunction = BOOL(WINAPI*)();
// Log(L"%s", text) in the DLL.
using TestServerLogFunction = void(WINAPI*)(const wchar_t* text);
// Starts a thread that takes the DLL's LogLock and keeps it for ever.
using TestServerHoldLogLockFunction = void(WINAPI*)();
// Lets that many threads of the DLL race into one pthread_once and one
// function-local static, whose initialisers each run 20 ms; TRUE when every
// thread came out seeing both done, each initialiser having run once.
using TestServerRaceOnceAndStaticFunction = BOOL(WINAPI*)(int threads);
// Throws and catches a std::bad_alloc on the calling thread and, when
// threads is not 0, lets that many threads of the DLL each throw and catch
// an exception of its own, all of them in their handlers at once; TRUE when
// each caught what it threw.
using TestServerThrowAndCatchFunction = BOOL(WINAPI*)(int threads);
}
