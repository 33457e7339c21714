// Reading one of the sync engine's marker files or streams whole.
#pragma once

#include <cstdint>

#include "sync/util/ByteVector.h"

class SyncHandle;

// Markers are read on Explorer's threads for every item it shows; one larger
// than this is no marker of the engine's and is not read.
constexpr uint64_t kMaxMarkerSize = 1048576;

// Reads the whole content of the open handle (at its start) into bytes.
// False when the content is larger than kMaxMarkerSize (known before more
// than its first 4 KB are read) or, for content beyond those 4 KB, when fewer
// bytes arrive than its size promised.
bool ReadMarker(SyncHandle& handle, ByteVector& bytes);
