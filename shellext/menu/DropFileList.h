// Reading the selection that the shell hands over as CF_HDROP: a DROPFILES
// header followed by a list of names, each ended by a NUL, the list by an
// empty name. The block comes from another component and is trusted in
// nothing: every offset and every name is checked against the block's size
// before it is read, so a malformed block is refused instead of read past
// its end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// The names of a DROPFILES block of size bytes, in list order and at their
// full length: UTF-16 when the header's fWide is set, else 8-bit text in the
// ANSI code page. False (paths emptied) when the header does not fit, the
// list's offset lies inside the header or outside the block, or the list is
// not ended by its empty name inside the block.
bool ParseDropFiles(const void* block, size_t size, std::vector<std::wstring>* paths);

// The same over a global memory block (the medium's HGLOBAL), read once under
// GlobalLock and bounded by GlobalSize; false also when it cannot be locked.
bool ReadDropFiles(HGLOBAL block, std::vector<std::wstring>* paths);
