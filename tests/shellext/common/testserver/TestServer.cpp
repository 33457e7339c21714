// A COM server built on the shell-extension runtime for the runtime's tests:
// one trivial class, its factory, and a few hooks that let a test look
// inside the DLL's own copy of the runtime's globals.
#include <windows.h>
#include <unknwn.h>

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <iterator>
#include <new>
#include <vector>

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

// What racing callers of one once and one function-local static see: each
// initialiser takes long enough that every other caller arrives meanwhile.
volatile LONG OnceRuns = 0;
volatile LONG StaticRuns = 0;
pthread_once_t RaceOnce = PTHREAD_ONCE_INIT;

void RunRaceOnce() {
  Sleep(20);
  InterlockedIncrement(&OnceRuns);
}

struct RaceValue {
  RaceValue() {
    Sleep(20);
    InterlockedIncrement(&StaticRuns);
    value = 42;
  }
  int value;
};

struct Racer {
  HANDLE start;
  bool sawBoth;
};

DWORD WINAPI Race(void* parameter) {
  auto* racer = static_cast<Racer*>(parameter);
  WaitForSingleObject(racer->start, INFINITE);
  pthread_once(&RaceOnce, RunRaceOnce);
  const bool onceDone = OnceRuns == 1;
  static RaceValue raced;
  racer->sawBoth = onceDone && raced.value == 42 && StaticRuns == 1;
  return 0;
}

// Threads that throw and catch at once: each holds its own exception in its
// handler until every other one holds its own, then looks at it again.
struct Thrower {
  int number;
  volatile LONG* holding;
  int threads;
  HANDLE allHold;
  bool sawOwn;
};

// What a thrower throws: its own number.
struct Thrown {
  int number;
};

DWORD WINAPI ThrowAndCatch(void* parameter) {
  auto* thrower = static_cast<Thrower*>(parameter);
  try {
    throw Thrown{thrower->number};
  } catch (const Thrown& first) {
    if (InterlockedIncrement(thrower->holding) == thrower->threads) SetEvent(thrower->allHold);
    WaitForSingleObject(thrower->allHold, INFINITE);
    try {
      throw;
    } catch (const Thrown& again) {
      thrower->sawOwn =
          &again == &first && again.number == thrower->number && std::uncaught_exceptions() == 0;
    }
  }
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

BOOL WINAPI TestServerRaceOnceAndStatic(int threads) {
  UniqueHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::vector<Racer> racers(static_cast<size_t>(threads), Racer{start.Get(), false});
  std::vector<HANDLE> running;
  for (Racer& racer : racers) {
    if (HANDLE thread = CreateThread(nullptr, 0, Race, &racer, 0, nullptr))
      running.push_back(thread);
  }
  SetEvent(start.Get());
  WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), TRUE, INFINITE);
  bool all = running.size() == racers.size();
  for (size_t i = 0; i < running.size(); ++i) {
    CloseHandle(running[i]);
    all = all && racers[i].sawBoth;
  }
  return all ? TRUE : FALSE;
}

BOOL WINAPI TestServerThrowAndCatch(int threads) {
  // As a COM method of the DLLs meets a failed allocation.
  bool caught = false;
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    caught = true;
  }
  if (threads == 0) return caught ? TRUE : FALSE;
  UniqueHandle allHold(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  volatile LONG holding = 0;
  std::vector<Thrower> throwers;
  for (int i = 0; i < threads; ++i)
    throwers.push_back({i + 1, &holding, threads, allHold.Get(), false});
  std::vector<HANDLE> running;
  for (Thrower& thrower : throwers) {
    if (HANDLE thread = CreateThread(nullptr, 0, ThrowAndCatch, &thrower, 0, nullptr))
      running.push_back(thread);
  }
  // Threads that could not start would leave the others waiting.
  if (running.size() != throwers.size()) SetEvent(allHold.Get());
  WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), TRUE, INFINITE);
  bool all = caught && running.size() == throwers.size();
  for (size_t i = 0; i < running.size(); ++i) {
    CloseHandle(running[i]);
    all = all && throwers[i].sawOwn;
  }
  return all ? TRUE : FALSE;
}

}  // extern "C"
