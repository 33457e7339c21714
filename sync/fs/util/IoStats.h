// Per-thread counts of the bytes that handles move, for handles whose
// noAccounting is cleared.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// One thread's record. Only the owning thread counts into it; the record
// lives until the module unloads.
struct IoStats {
  // Every value zero, gate initialised, the queue empty. Failing to set up
  // the queue passes std::bad_alloc on and leaves no gate behind.
  IoStats();
  ~IoStats();
  IoStats(const IoStats&) = delete;
  IoStats& operator=(const IoStats&) = delete;

  // Count one transfer of the owning thread; 0 bytes changes nothing.
  void AddRead(uint64_t bytes);
  void AddWritten(uint64_t bytes);

  // Kept for the record's layout; nothing here reads or writes them.
  uint64_t reserved[5] = {};
  // While gateClosed is set, every counted transfer passes through gate, so
  // a thread that holds gate holds up the owner's counted transfers.
  CRITICAL_SECTION gate;
  std::deque<uint64_t> queue;  // kept for the layout; always empty here
  uint64_t reservedAfterQueue[2] = {};
  std::atomic<uint64_t> bytesWritten{0};
  std::atomic<uint64_t> bytesRead{0};
  // GetTickCount at the first counted transfer of a non-zero size; 0 before.
  std::atomic<uint64_t> firstActivityTick{0};
  std::atomic<bool> gateClosed{false};
};

// Thread identifier (GetCurrentThreadId) to that thread's record. Entries
// are never removed one by one: they all go when the map does. Callers hold
// IoStatsLock.
class IoStatsMap {
 public:
  struct Node {
    explicit Node(DWORD threadId) : threadId(threadId) {}
    const DWORD threadId;
    IoStats stats;
  };

  IoStatsMap() = default;
  IoStatsMap(const IoStatsMap&) = delete;
  IoStatsMap& operator=(const IoStatsMap&) = delete;

  // A new entry for the thread: key stored, record zeroed, gate initialised,
  // queue empty. An allocation failure is passed on with nothing left over.
  static std::unique_ptr<Node> NewNode(DWORD threadId);

  // The thread's record; when it has none, NewNode's entry is inserted at
  // the looked-up position.
  IoStats& FindOrInsert(DWORD threadId);
  // The thread's record; null when it has none.
  IoStats* Find(DWORD threadId) const;
  size_t size() const { return nodes_.size(); }

 private:
  std::map<DWORD, std::unique_ptr<Node>> nodes_;
};

// Module-load initialisers, run once by the module's static initialisation,
// each registering its teardown at unload (the map goes before the lock).
void InitIoStatsLock();
IoStatsMap& InitIoStatsByThread();

// IoStatsLock guards the map's structure (lookup and insertion) and is
// never held while counting. Both exist from module load to unload.
extern CRITICAL_SECTION IoStatsLock;
extern IoStatsMap& IoStatsByThread;

// The calling thread's record, created on first use (under IoStatsLock).
IoStats& CurrentThreadIoStats();
