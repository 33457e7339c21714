// The runtime's statically initialised mutexes, linked into this program as
// the DLLs link them: what winpthreads made for a static mutex of this image
// (its state, its event under contention) is given back when the module's
// noted mutexes are destroyed, each is its own kind of initialiser again,
// and a mutex outside the image is left to its owner.
#include "shellext/common/StaticMutexes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <pthread.h>

#include "tests/support/ResourceCensus.h"
#include "tests/support/WaitUntil.h"

namespace {

pthread_mutex_t Normal = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t Recursive = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;

DWORD WINAPI LockAndUnlock(void* mutex) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(mutex));
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
  return 0;
}

// Another thread waits for the mutex while this one holds it, so that
// winpthreads makes the mutex's event; false when it never did.
bool Contend(pthread_mutex_t* mutex) {
  pthread_mutex_lock(mutex);
  const size_t before = ResourceCensus::LiveHandleValues();
  HANDLE thread = CreateThread(nullptr, 0, LockAndUnlock, mutex, 0, nullptr);
  // The thread's handle, then the event as the thread starts to wait: far
  // sooner than the limit, even on a busy machine.
  const bool made =
      WaitUntil([before] { return ResourceCensus::LiveHandleValues() >= before + 2; }, 60000);
  pthread_mutex_unlock(mutex);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return made;
}

TEST(StaticMutexesTest, WhatAStaticMutexMadeIsGivenBack) {
  if (!ResourceCensus::UnderWine()) GTEST_SKIP() << "counts handle values as Wine lays them out";
  // What this program's start noted (x86's unwinder registers its frames).
  DestroyStaticMutexes();
  const size_t handles = ResourceCensus::LiveHandleValues();
  const uint64_t bytes = ResourceCensus::HeapBytesInUse();
  ASSERT_EQ(pthread_mutex_lock(&Normal), 0);
  ASSERT_EQ(pthread_mutex_unlock(&Normal), 0);
  EXPECT_GT(ResourceCensus::HeapBytesInUse(), bytes) << "the mutex's state";
  ASSERT_TRUE(Contend(&Normal)) << "no event was made";

  DestroyStaticMutexes();
  EXPECT_EQ(ResourceCensus::LiveHandleValues(), handles);
  EXPECT_EQ(ResourceCensus::HeapBytesInUse(), bytes);
  EXPECT_EQ(Normal, PTHREAD_MUTEX_INITIALIZER);
  // Noted anew at its next lock.
  EXPECT_EQ(pthread_mutex_lock(&Normal), 0);
  EXPECT_EQ(pthread_mutex_unlock(&Normal), 0);
  DestroyStaticMutexes();
  EXPECT_EQ(ResourceCensus::HeapBytesInUse(), bytes);
}

TEST(StaticMutexesTest, EachIsItsOwnKindAgainAndOthersAreLeftAlone) {
  pthread_mutex_t* mine = new pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER);
  ASSERT_EQ(pthread_mutex_lock(mine), 0);
  ASSERT_EQ(pthread_mutex_unlock(mine), 0);
  const pthread_mutex_t made = *mine;
  ASSERT_EQ(pthread_mutex_trylock(&Recursive), 0);
  ASSERT_EQ(pthread_mutex_unlock(&Recursive), 0);
  ASSERT_EQ(pthread_mutex_trylock(&Normal), 0);
  ASSERT_EQ(pthread_mutex_unlock(&Normal), 0);

  DestroyStaticMutexes();
  EXPECT_EQ(Recursive, PTHREAD_RECURSIVE_MUTEX_INITIALIZER);
  // A recursive mutex is taken twice by one thread, a normal one is not.
  EXPECT_EQ(pthread_mutex_lock(&Recursive), 0);
  EXPECT_EQ(pthread_mutex_trylock(&Recursive), 0);
  pthread_mutex_unlock(&Recursive);
  pthread_mutex_unlock(&Recursive);
  EXPECT_EQ(pthread_mutex_lock(&Normal), 0);
  EXPECT_EQ(pthread_mutex_trylock(&Normal), EBUSY);
  pthread_mutex_unlock(&Normal);
  DestroyStaticMutexes();

  EXPECT_EQ(*mine, made) << "a mutex of the heap is its owner's to destroy";
  pthread_mutex_destroy(mine);
  delete mine;
}

}  // namespace
