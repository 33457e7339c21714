// The runtime's one-time initialisation under contention, linked into this
// program as the DLLs link it: pthread_once and the guards of function-local
// statics, with callers that race into one initialiser and initialisers
// that throw.
#include "shellext/common/OneTimeInit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// How many callers race, and how long an initialiser runs: long enough that
// every other caller arrives while it runs.
constexpr int kRacers = 8;
constexpr DWORD kInitMs = 100;

struct Racer {
  HANDLE start;
  const std::function<int()>* call;
  int result;
};

DWORD WINAPI RunRacer(void* parameter) {
  auto* racer = static_cast<Racer*>(parameter);
  WaitForSingleObject(racer->start, INFINITE);
  racer->result = (*racer->call)();
  return 0;
}

// Runs call on kRacers threads released together; what each returned.
std::vector<int> Race(const std::function<int()>& call) {
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<Racer> racers(kRacers, Racer{start, &call, -1});
  std::vector<HANDLE> threads;
  for (Racer& racer : racers) {
    threads.push_back(CreateThread(nullptr, 0, RunRacer, &racer, 0, nullptr));
  }
  SetEvent(start);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);
  std::vector<int> results;
  for (const Racer& racer : racers) results.push_back(racer.result);
  return results;
}

// What the initialisers did: how often each ran, and the value they leave
// only once they are done.
std::atomic<int> OnceRuns{0};
std::atomic<int> OnceValue{0};
pthread_once_t RacedOnce = PTHREAD_ONCE_INIT;

void SlowOnce() {
  ++OnceRuns;
  Sleep(kInitMs);
  OnceValue = 42;
}

std::atomic<int> StaticRuns{0};

struct SlowValue {
  SlowValue() {
    ++StaticRuns;
    Sleep(kInitMs);
    value = 42;
  }
  int value = 0;
};

int RacedStatic() {
  static SlowValue made;
  return made.value;
}

// Initialisers that throw on their first run only.
std::atomic<int> ThrowingOnceRuns{0};
pthread_once_t ThrowingOnce = PTHREAD_ONCE_INIT;

void OnceThatThrowsFirst() {
  const int run = ++ThrowingOnceRuns;
  Sleep(kInitMs);
  if (run == 1) throw std::runtime_error("first run");
}

std::atomic<int> ThrowingStaticRuns{0};

struct ValueThatThrowsFirst {
  ValueThatThrowsFirst() {
    const int run = ++ThrowingStaticRuns;
    Sleep(kInitMs);
    if (run == 1) throw std::runtime_error("first run");
    value = run;
  }
  int value = 0;
};

int ThrowingStatic() {
  static ValueThatThrowsFirst made;
  return made.value;
}

// One way into a once or a static: the call, and how often its initialiser
// ran.
struct RaceCase {
  const char* what;
  std::function<int()> call;
  const std::atomic<int>& runs;
};

// Each caller returns what it saw right after its call: every one must see
// the initialiser's result, which it sets only at its end.
TEST(OneTimeInitTest, RacingCallersRunTheInitialiserOnceAndAllSeeItsResult) {
  const RaceCase cases[] = {
      {"pthread_once",
       [] {
         pthread_once(&RacedOnce, SlowOnce);
         return OnceValue.load();
       },
       OnceRuns},
      {"function-local static", RacedStatic, StaticRuns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Race(c.call), std::vector<int>(kRacers, 42));
    EXPECT_EQ(c.runs.load(), 1);
  }
}

// The first caller's initialiser throws while the others wait for it; the
// once or static is then not done, one of them runs the initialiser again,
// and every later caller sees that second run's result.
TEST(OneTimeInitTest, AnInitialiserThatThrowsLeavesItNotDoneForTheNextCaller) {
  const RaceCase cases[] = {
      {"pthread_once",
       [] {
         try {
           pthread_once(&ThrowingOnce, OnceThatThrowsFirst);
         } catch (const std::runtime_error&) {
           return 0;
         }
         return 2;
       },
       ThrowingOnceRuns},
      {"function-local static",
       [] {
         try {
           return ThrowingStatic();
         } catch (const std::runtime_error&) {
           return 0;
         }
       },
       ThrowingStaticRuns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> results = Race(c.call);
    std::vector<int> expected(kRacers, 2);
    expected[0] = 0;
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, expected) << "one caller sees the throw, all others the second run";
    EXPECT_EQ(c.runs.load(), 2);
    EXPECT_EQ(c.call(), 2) << "a later caller";
    EXPECT_EQ(c.runs.load(), 2);
  }
}

TEST(OneTimeInitTest, ANullOnceOrInitialiserIsRefused) {
  pthread_once_t once = PTHREAD_ONCE_INIT;
  EXPECT_EQ(pthread_once(nullptr, SlowOnce), EINVAL);
  EXPECT_EQ(pthread_once(&once, nullptr), EINVAL);
  EXPECT_EQ(once, PTHREAD_ONCE_INIT);
}

}  // namespace
