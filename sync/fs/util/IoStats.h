// Per-thread counts of the bytes that handles move, for handles whose
// noAccounting is cleared.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>

// One thread's record. Only the owning thread counts into it; the record
// lives until the module unloads.
struct IoStats {
  IoStats();
  ~IoStats();
  IoStats(const IoStats&) = delete;
  IoStats& operator=(const IoStats&) = delete;

  // Count one transfer of the owning thread; 0 bytes changes nothing.
  void AddRead(uint64_t bytes);
  void AddWritten(uint64_t bytes);

  // While gateClosed is set, every counted transfer passes through gate, so
  // a thread that holds gate holds up the owner's counted transfers.
  CRITICAL_SECTION gate;
  std::atomic<uint64_t> bytesWritten{0};
  std::atomic<uint64_t> bytesRead{0};
  // GetTickCount at the first counted transfer of a non-zero size; 0 before.
  std::atomic<uint64_t> firstActivityTick{0};
  std::atomic<bool> gateClosed{false};
};

// Thread identifier (GetCurrentThreadId) to that thread's record.
using IoStatsMap = std::map<DWORD, IoStats>;

// Both exist from module load to unload. IoStatsLock guards the map's
// structure (lookup and insertion) and is never held while counting.
extern CRITICAL_SECTION IoStatsLock;
extern IoStatsMap IoStatsByThread;

// The calling thread's record, created on first use (under IoStatsLock).
IoStats& CurrentThreadIoStats();
