// A placeholder's download state, read from its named streams afresh at every
// call.
#pragma once

#include <cstdint>
#include <string>

struct ItemSyncStatus {
  int32_t progress = -1;  // -1: no transfer known; else 0 to 100 in steps of 5
  bool isFolder = false;  // the placeholder stands for a folder
};

// Reads the stream "com.talvero.Vove" of the item, else "com.quillmarch.sync"
// (the first that opens decides alone, even when empty or damaged), else the
// raw progress in the first 8 bytes of "QMSDOWN". A status stream larger than
// kMaxMarkerSize gives no status.
ItemSyncStatus ReadItemSyncStatus(std::wstring path);

// The stored progress, an unsigned percentage: all bits set gives -1 (no
// transfer); any other value is rounded down to a multiple of 5 and capped at
// 100.
int32_t ClampProgress(uint32_t raw);
