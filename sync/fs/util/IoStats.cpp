#include "sync/fs/util/IoStats.h"

#include <cstdlib>

#include "sync/util/ScopedLock.h"

// The queue is built before the constructor's body runs: when it cannot be,
// gate was never initialised and nothing is left to delete.
IoStats::IoStats() { InitializeCriticalSection(&gate); }

IoStats::~IoStats() { DeleteCriticalSection(&gate); }

namespace {

void Count(IoStats& stats, std::atomic<uint64_t>& counter, uint64_t bytes) {
  if (bytes == 0) return;
  if (stats.gateClosed.load()) {
    EnterCriticalSection(&stats.gate);
    LeaveCriticalSection(&stats.gate);
  }
  counter.fetch_add(bytes);
  // Only the owning thread counts into the record, so the plain test
  // cannot race with another first transfer.
  if (stats.firstActivityTick.load() == 0) stats.firstActivityTick.exchange(GetTickCount());
}

}  // namespace

void IoStats::AddRead(uint64_t bytes) { Count(*this, bytesRead, bytes); }

void IoStats::AddWritten(uint64_t bytes) { Count(*this, bytesWritten, bytes); }

std::unique_ptr<IoStatsMap::Node> IoStatsMap::NewNode(DWORD threadId) {
  return std::unique_ptr<Node>(new Node(threadId));
}

IoStats& IoStatsMap::FindOrInsert(DWORD threadId) {
  auto it = nodes_.lower_bound(threadId);
  if (it == nodes_.end() || it->first != threadId) {
    it = nodes_.emplace_hint(it, threadId, NewNode(threadId));
  }
  return it->second->stats;
}

IoStats* IoStatsMap::Find(DWORD threadId) const {
  auto it = nodes_.find(threadId);
  return it == nodes_.end() ? nullptr : &it->second->stats;
}

CRITICAL_SECTION IoStatsLock;

namespace {

IoStatsMap* ioStatsMap = nullptr;

void DeleteIoStatsLock() { DeleteCriticalSection(&IoStatsLock); }

void DestroyIoStatsByThread() {
  delete ioStatsMap;
  ioStatsMap = nullptr;
}

}  // namespace

void InitIoStatsLock() {
  InitializeCriticalSection(&IoStatsLock);
  std::atexit(DeleteIoStatsLock);
}

IoStatsMap& InitIoStatsByThread() {
  ioStatsMap = new IoStatsMap;
  std::atexit(DestroyIoStatsByThread);
  return *ioStatsMap;
}

namespace {

// Runs before IoStatsByThread is bound below (same translation unit,
// declaration order), so the lock's teardown is registered first and runs
// last.
struct IoStatsLockInitialiser {
  IoStatsLockInitialiser() { InitIoStatsLock(); }
} ioStatsLockInitialiser;

}  // namespace

IoStatsMap& IoStatsByThread = InitIoStatsByThread();

IoStats& CurrentThreadIoStats() {
  DWORD thread = GetCurrentThreadId();
  ScopedLock lock(&IoStatsLock);
  return IoStatsByThread.FindOrInsert(thread);
}
