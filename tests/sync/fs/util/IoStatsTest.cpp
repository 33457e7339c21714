/*
 * Checks the transfer counts kept for each thread. A handle whose noAccounting is cleared adds its
 * bytes to the record stored under the calling thread's identifier, in a map shared by the process
 * and guarded by IoStatsLock. The tests move real bytes on threads of their own and then look the
 * record up by identifier, from the same thread or from the main one.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sync/fs/util/Handle.h"
#include "sync/fs/util/IoStats.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The lock covers the lookup only and is released on return. Callers read the record's fields
// without it, so they do so while the counting thread is not transferring. Null means that the
// thread has no record.
IoStats* FindRecord(DWORD thread) {
  ScopedLock lock(&IoStatsLock);
  return IoStatsByThread.Find(thread);
}

// Runs work on a new thread and waits for it. (Its identifier may be one
// an earlier thread had: the work checks that it has no record yet.)
void OnFreshThread(const std::function<void()>& work) {
  std::thread thread(work);
  thread.join();
}

class IoStatsTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST(IoStatsMapTest, NewNodeHoldsAZeroedRecord) {
  std::unique_ptr<IoStatsMap::Node> node = IoStatsMap::NewNode(4242);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->threadId, 4242u);
  const IoStats& stats = node->stats;
  for (uint64_t value : stats.reserved) EXPECT_EQ(value, 0u);
  for (uint64_t value : stats.reservedAfterQueue) EXPECT_EQ(value, 0u);
  EXPECT_TRUE(stats.queue.empty());
  EXPECT_EQ(stats.bytesWritten, 0u);
  EXPECT_EQ(stats.bytesRead, 0u);
  EXPECT_EQ(stats.firstActivityTick, 0u);
  EXPECT_FALSE(stats.gateClosed);
  // The gate is a working critical section.
  EXPECT_TRUE(TryEnterCriticalSection(&node->stats.gate));
  LeaveCriticalSection(&node->stats.gate);
}

TEST(IoStatsMapTest, FindOrInsertKeepsOneRecordPerThread) {
  IoStatsMap map;
  EXPECT_EQ(map.Find(7), nullptr);
  IoStats& first = map.FindOrInsert(7);
  first.AddRead(3);
  // A second insertion must not move the first record: the reference taken above is still used
  // below and must show its 3 bytes.
  IoStats& other = map.FindOrInsert(3);
  EXPECT_NE(&first, &other);
  EXPECT_EQ(&map.FindOrInsert(7), &first);
  EXPECT_EQ(map.Find(7), &first);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(first.bytesRead, 3u);
  EXPECT_EQ(other.bytesRead, 0u);
}

// A counted transfer of 0 bytes makes the thread's record, which then
// shows no count and no first-activity tick.
TEST_F(IoStatsTest, ZeroByteTransferCreatesAnUntouchedRecord) {
  const std::wstring path = scratch / L"empty.bin";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, ""));
  OnFreshThread([&path] {
    const DWORD self = GetCurrentThreadId();
    EXPECT_EQ(FindRecord(self), nullptr);
    FileHandle handle(path);
    handle.noAccounting = false;
    // A fatal assertion leaves only this lambda, not the test, and compiles because the lambda
    // returns void.
    ASSERT_TRUE(handle.Open(OpenMode::Read));
    char buffer[8];
    EXPECT_EQ(handle.Read(buffer, sizeof(buffer)), 0u);
    IoStats* stats = FindRecord(self);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->bytesRead, 0u);
    EXPECT_EQ(stats->bytesWritten, 0u);
    EXPECT_EQ(stats->firstActivityTick, 0u);
  });
}

TEST_F(IoStatsTest, EachThreadCountsIntoItsOwnRecord) {
  const std::wstring path = scratch / L"data.bin";
  ASSERT_TRUE(ScratchFolder::WriteBytes(path, "main"));
  // Both threads stay alive until both have counted, so their identifiers
  // differ.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Job {
    std::string text;
    DWORD id = 0;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  };
  Job jobs[2];
  jobs[0].text = "abc";
  jobs[1].text = "defghij";
  auto transfer = [&path, release](Job* job) {
    job->id = GetCurrentThreadId();
    // The last path component names the stream: thread 1234 writes data.bin:s1234. Separate
    // streams keep the two CreateAlways opens from disturbing each other.
    StreamHandle stream{PathVector(path + L"\\s" + std::to_wstring(job->id))};
    stream.noAccounting = false;
    if (stream.Open(OpenMode::CreateAlways)) {
      const uint32_t count = static_cast<uint32_t>(job->text.size());
      stream.Write(job->text.data(), count);
      char buffer[16];
      // The buffer is larger than either text, so the count must come from the bytes moved, 3 or
      // 7, and not from the 16 asked for.
      stream.ReadAt(buffer, sizeof(buffer), 0, nullptr);
    }
    // Signalled even when Open failed, or the main thread would wait forever.
    SetEvent(job->done);
    WaitForSingleObject(release, INFINITE);
  };
  std::thread first(transfer, &jobs[0]);
  std::thread second(transfer, &jobs[1]);
  HANDLE done[2] = {jobs[0].done, jobs[1].done};
  WaitForMultipleObjects(2, done, TRUE, INFINITE);
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.text);
    IoStats* stats = FindRecord(job.id);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->bytesWritten, job.text.size());
    EXPECT_EQ(stats->bytesRead, job.text.size());
    EXPECT_NE(stats->firstActivityTick, 0u);
  }
  SetEvent(release);
  first.join();
  second.join();
  for (const Job& job : jobs) CloseHandle(job.done);
  CloseHandle(release);
}

// While the gate is closed, a thread holding it holds up the owner's
// counted transfers; the transfer itself has happened, only its counting
// waits.
TEST_F(IoStatsTest, ClosedGateHoldsUpCounting) {
  const std::wstring path = scratch / L"gate.bin";
  std::atomic<IoStats*> record{nullptr};
  std::atomic<bool> counted{false};
  HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    FileHandle handle(path);
    handle.noAccounting = false;
    EXPECT_TRUE(handle.Open(OpenMode::CreateAlways));
    // Makes the owner's record before the write and hands its address to the main thread, which
    // needs the gate before any byte is counted.
    record = &CurrentThreadIoStats();
    WaitForSingleObject(goOn, INFINITE);
    EXPECT_EQ(handle.Write("x", 1), 1u);
    counted = true;
  });
  while (!record) Sleep(1);
  IoStats& stats = *record;
  // The gate is taken and marked closed before goOn is set; in another order the owner could count
  // its byte unhindered.
  EnterCriticalSection(&stats.gate);
  stats.gateClosed = true;
  SetEvent(goOn);
  Sleep(200);
  EXPECT_FALSE(counted) << "the counted write waits at the gate";
  EXPECT_EQ(stats.bytesWritten, 0u);
  // gateClosed is still true here. The owner gets through because the gate is free again, so it is
  // the holder, not the flag alone, that blocks.
  LeaveCriticalSection(&stats.gate);
  // Joining first makes the owner's count complete and visible to this thread before it is read.
  owner.join();
  EXPECT_TRUE(counted);
  EXPECT_EQ(stats.bytesWritten, 1u);
  // The record outlives its thread, and a later thread may be given the same identifier, so the
  // gate is left open for it.
  stats.gateClosed = false;
  CloseHandle(goOn);
}

}  // namespace
