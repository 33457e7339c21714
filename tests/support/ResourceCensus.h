// What this process holds that a leak makes grow: GDI objects, USER objects,
// kernel handles, TLS indexes, the bytes in use in its heaps and committed
// private memory, counted in a way Wine answers too. Wine answers 0 to GetGuiResources and
// GetProcessHandleCount; there the census asks about every value a handle of each kind can take,
// which its handle layouts make cheap and exact:
//  - a GDI handle keeps its table index in the low 16 bits and a generation
//    above, and a handle whose upper part is 0 names whichever object holds
//    the index: GetObjectType over 0 to 0xFFFF finds each live object once
//    (stock objects and DCs included);
//  - a USER handle's low 16 bits are 0x20 + 2 * index (the odd value above
//    names the same entry), its upper part 0 again accepted; the table is
//    shared by every process, and IsMenu over the even values sees this
//    process's menus only (an icon's two bitmaps are GDI objects, which is
//    where a leaked icon shows);
//  - kernel handles are 4, 8, 12, ..., the lowest free one reused first:
//    GetHandleInformation over the values below kHandleValueBound.
// Elsewhere the platform's own counts are taken (GR_USEROBJECTS counts every
// USER object, icons and menus alike). The rest is counted the same way on
// both:
//  - free TLS indexes, taken one by one into a fixed array and given back;
//  - the heaps' bytes in use, the busy blocks that HeapWalk finds in every
//    heap of GetProcessHeaps: exact to the byte, where committed memory moves
//    in steps of a heap's growth;
//  - committed private memory, the sum of the MEM_COMMIT, MEM_PRIVATE regions
//    that VirtualQuery walks (every heap, thread stacks, VirtualAlloc
//    blocks).
//
// Each count is the whole process's: compare two censuses taken around work
// of one thread while no other one runs. Taking a census allocates nothing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <ostream>

struct ResourceCensus {
  // Kernel handle values probed under Wine (4095 handles); a process with
  // more is not counted beyond them.
  static constexpr uint32_t kHandleValueBound = 0x4000;

  size_t gdiObjects = 0;
  size_t userObjects = 0;  // under Wine menus only
  size_t kernelHandles = 0;
  size_t freeTlsIndexes = 0;
  uint64_t heapBytes = 0;
  uint64_t privateBytes = 0;

  static ResourceCensus Take() {
    ResourceCensus census;
    if (UnderWine()) {
      census.gdiObjects = LiveGdiIndices();
      census.userObjects = LiveMenus();
      census.kernelHandles = LiveHandleValues();
    } else {
      census.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
      census.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
      DWORD handles = 0;
      GetProcessHandleCount(GetCurrentProcess(), &handles);
      census.kernelHandles = handles;
    }
    census.freeTlsIndexes = FreeTlsIndexes();
    census.heapBytes = HeapBytesInUse();
    census.privateBytes = CommittedPrivateBytes();
    return census;
  }

  // Whether the handle counts come from probing Wine's handle values.
  static bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
  }

  static size_t LiveGdiIndices() {
    size_t live = 0;
    for (uint32_t index = 0; index <= 0xFFFF; ++index) {
      if (GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(index))) != 0) ++live;
    }
    return live;
  }

  static size_t LiveMenus() {
    size_t live = 0;
    for (uint32_t value = 0x20; value <= 0xFFEF; value += 2) {
      if (IsMenu(reinterpret_cast<HMENU>(static_cast<uintptr_t>(value)))) ++live;
    }
    return live;
  }

  static size_t LiveHandleValues() {
    size_t live = 0;
    for (uint32_t value = 4; value < kHandleValueBound; value += 4) {
      DWORD flags = 0;
      if (GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)), &flags)) {
        ++live;
      }
    }
    return live;
  }

  // Nothing is allocated while every index is taken, when an allocation
  // that needs one would fail.
  static size_t FreeTlsIndexes() {
    static DWORD taken[4096];
    size_t count = 0;
    while (count < sizeof(taken) / sizeof(taken[0])) {
      const DWORD index = TlsAlloc();
      if (index == TLS_OUT_OF_INDEXES) break;
      taken[count++] = index;
    }
    for (size_t i = 0; i < count; ++i) TlsFree(taken[i]);
    return count;
  }

  // Heaps beyond the first kHeapBound are not counted.
  static constexpr DWORD kHeapBound = 256;

  static uint64_t HeapBytesInUse() {
    HANDLE heaps[kHeapBound];
    DWORD count = GetProcessHeaps(kHeapBound, heaps);
    if (count > kHeapBound) count = kHeapBound;
    uint64_t bytes = 0;
    for (DWORD i = 0; i < count; ++i) {
      if (!HeapLock(heaps[i])) continue;
      PROCESS_HEAP_ENTRY entry = {};
      while (HeapWalk(heaps[i], &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
      }
      HeapUnlock(heaps[i]);
    }
    return bytes;
  }

  static uint64_t CommittedPrivateBytes() {
    uint64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof(region)) == sizeof(region);) {
      if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
      const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
      if (next <= at) break;  // the top of the address space
      at = next;
    }
    return bytes;
  }
};

inline std::ostream& operator<<(std::ostream& out, const ResourceCensus& census) {
  return out << census.gdiObjects << " GDI objects, " << census.userObjects
             << (ResourceCensus::UnderWine() ? " menus, " : " USER objects, ")
             << census.kernelHandles << " kernel handles, " << census.freeTlsIndexes
             << " free TLS indexes, " << census.heapBytes << " heap bytes in use, "
             << census.privateBytes << " bytes of committed private memory";
}
