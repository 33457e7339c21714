#include "sync/fs/util/IoStats.h"

#include <tuple>
#include <utility>

#include "sync/util/ScopedLock.h"

CRITICAL_SECTION IoStatsLock;

namespace {

// Made before the map and destroyed after it, both at module load and
// unload.
struct IoStatsLockLifetime {
  IoStatsLockLifetime() { InitializeCriticalSection(&IoStatsLock); }
  ~IoStatsLockLifetime() { DeleteCriticalSection(&IoStatsLock); }
} ioStatsLockLifetime;

}  // namespace

IoStatsMap IoStatsByThread;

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
  if (stats.firstActivityTick.load() == 0) stats.firstActivityTick.exchange(GetTickCount());
}

}  // namespace

void IoStats::AddRead(uint64_t bytes) { Count(*this, bytesRead, bytes); }

void IoStats::AddWritten(uint64_t bytes) { Count(*this, bytesWritten, bytes); }

IoStats& CurrentThreadIoStats() {
  DWORD thread = GetCurrentThreadId();
  ScopedLock lock(&IoStatsLock);
  auto it = IoStatsByThread.lower_bound(thread);
  if (it == IoStatsByThread.end() || it->first != thread) {
    it = IoStatsByThread.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(thread),
                                      std::forward_as_tuple());
  }
  return it->second;
}
