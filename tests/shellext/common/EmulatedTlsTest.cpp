// The runtime's thread-local variables, linked into this program as the DLLs
// link them: each thread's own copies from their initial values, the
// exceptions of many threads under way at once, and the copies and the TLS
// index given back.
#include "shellext/common/EmulatedTls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ResourceCensus.h"

namespace {

constexpr int kThreads = 8;

thread_local int Counter = 7;

// The compiler takes a variable's address as fixed within a function, as it
// is for a thread's life: a read after a release of its copies must ask
// anew.
__attribute__((noinline)) int ReadCounter() { return Counter; }
__attribute__((noinline)) void WriteCounter(int value) { Counter = value; }

struct alignas(64) Block {
  unsigned char bytes[100];
};
thread_local Block Zeroed;

// Threads released together, each running body with its number; the body
// may wait at Hold until every thread has come there.
class Crowd {
 public:
  explicit Crowd(std::function<void(int, Crowd&)> body) : body_(std::move(body)) {
    start_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    allHere_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~Crowd() {
    CloseHandle(start_);
    CloseHandle(allHere_);
  }

  void Run() {
    std::vector<Member> members(kThreads);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kThreads; ++i) {
      members[i] = {this, i};
      threads.push_back(CreateThread(nullptr, 0, Start, &members[i], 0, nullptr));
    }
    SetEvent(start_);
    WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
  }

  // Returns once every thread has called it.
  void Hold() {
    if (InterlockedIncrement(&here_) == kThreads) SetEvent(allHere_);
    WaitForSingleObject(allHere_, INFINITE);
  }

 private:
  struct Member {
    Crowd* crowd;
    int number;
  };
  static DWORD WINAPI Start(void* parameter) {
    auto* member = static_cast<Member*>(parameter);
    WaitForSingleObject(member->crowd->start_, INFINITE);
    member->crowd->body_(member->number, *member->crowd);
    return 0;
  }

  std::function<void(int, Crowd&)> body_;
  HANDLE start_;
  HANDLE allHere_;
  volatile LONG here_ = 0;
};

bool AllBytesAre(const Block& block, unsigned char value) {
  for (unsigned char byte : block.bytes) {
    if (byte != value) return false;
  }
  return true;
}

// Each thread finds the initial values, then changes its copies, and sees
// only its own changes while all the others have made theirs; its copies
// are its own, aligned as asked, and stay where they are.
TEST(EmulatedTlsTest, EachThreadHasItsOwnCopiesFromTheInitialValues) {
  struct Seen {
    bool initial = false;
    bool aligned = false;
    bool ownAfterAll = false;
    bool stayed = false;
    const void* address = nullptr;
  } seen[kThreads];
  Crowd crowd([&seen](int number, Crowd& all) {
    Seen& mine = seen[number];
    mine.initial = Counter == 7 && AllBytesAre(Zeroed, 0);
    mine.aligned = reinterpret_cast<uintptr_t>(&Zeroed) % 64 == 0;
    mine.address = &Counter;
    Counter = 100 + number;
    std::memset(Zeroed.bytes, number + 1, sizeof(Zeroed.bytes));
    all.Hold();
    mine.ownAfterAll = Counter == 100 + number && AllBytesAre(Zeroed, number + 1);
    mine.stayed = mine.address == &Counter;
  });
  crowd.Run();
  std::set<const void*> addresses;
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(seen[i].initial);
    EXPECT_TRUE(seen[i].aligned);
    EXPECT_TRUE(seen[i].ownAfterAll);
    EXPECT_TRUE(seen[i].stayed);
    addresses.insert(seen[i].address);
  }
  EXPECT_EQ(addresses.size(), static_cast<size_t>(kThreads)) << "each thread's own address";
}

// Every thread holds an exception of its own in its handler while all the
// others hold theirs, then throws another during the unwinding of a third
// while all the others do too: each sees only its own exceptions.
TEST(EmulatedTlsTest, ExceptionsOfManyThreadsUnderWayAtOnceAreEachThreadsOwn) {
  struct Seen {
    bool caughtOwn = false;
    bool rethrownOwn = false;
    bool currentOwn = false;
    bool unwindingSeesOne = false;
    bool nestedOwn = false;
  } seen[kThreads];
  // A destructor that throws and catches while its frame is unwound.
  struct ThrowsWhileUnwound {
    Crowd* all;
    int number;
    Seen* mine;
    ~ThrowsWhileUnwound() {
      mine->unwindingSeesOne = std::uncaught_exceptions() == 1;
      all->Hold();
      try {
        throw std::runtime_error("nested " + std::to_string(number));
      } catch (const std::runtime_error& nested) {
        mine->nestedOwn = nested.what() == "nested " + std::to_string(number);
      }
    }
  };
  Crowd crowd([&seen](int number, Crowd& all) {
    Seen& mine = seen[number];
    const std::string own = std::to_string(number);
    try {
      throw std::runtime_error(own);
    } catch (const std::runtime_error& first) {
      all.Hold();
      mine.caughtOwn = first.what() == own && std::uncaught_exceptions() == 0;
      try {
        throw;
      } catch (const std::runtime_error& again) {
        mine.rethrownOwn = &again == &first;
      }
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const std::runtime_error& current) {
        mine.currentOwn = current.what() == own;
      }
    }
    try {
      ThrowsWhileUnwound guard{&all, number, &mine};
      throw std::logic_error(own);
    } catch (const std::logic_error&) {
    }
  });
  crowd.Run();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(seen[i].caughtOwn);
    EXPECT_TRUE(seen[i].rethrownOwn);
    EXPECT_TRUE(seen[i].currentOwn);
    EXPECT_TRUE(seen[i].unwindingSeesOne);
    EXPECT_TRUE(seen[i].nestedOwn);
  }
}

// A thread's copies go at its end, every thread's and the TLS index at an
// unload; a later use starts afresh from the initial values. No use changes
// the caller's last error.
TEST(EmulatedTlsTest, CopiesAndTheIndexAreGivenBack) {
  ReleaseAllThreadLocals();
  const size_t freeBefore = ResourceCensus::FreeTlsIndexes();
  SetLastError(1234);
  WriteCounter(8);  // the first use takes the index
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(ResourceCensus::FreeTlsIndexes(), freeBefore - 1);
  SetLastError(4321);
  EXPECT_EQ(ReadCounter(), 8);
  EXPECT_EQ(GetLastError(), 4321u);

  // An ending thread's copies.
  int seenAfterRelease = 0;
  Crowd crowd([&seenAfterRelease](int number, Crowd&) {
    if (number != 0) return;
    WriteCounter(9);
    ReleaseThreadLocals();
    seenAfterRelease = ReadCounter();
  });
  crowd.Run();
  EXPECT_EQ(seenAfterRelease, 7);
  EXPECT_EQ(ReadCounter(), 8) << "another thread's release";

  ReleaseAllThreadLocals();
  EXPECT_EQ(ResourceCensus::FreeTlsIndexes(), freeBefore);
  EXPECT_EQ(ReadCounter(), 7);
}

}  // namespace
