// The icon of a placeholder file (".tvls"): the shell's icon of the file type
// it stands for (or of a folder), faded towards light grey, with the
// download-progress circle over it. The faded type icons and the circles are
// kept in the IconCache, so the shell is asked once per type and size and
// each circle is drawn once per progress value and size.
#pragma once

#include "sync/core/StdAfx.h"

#include <gdiplus.h>

#include <cstdint>
#include <string>

#include "shellext/menu/PlaceholderFacts.h"

// The composed icon of the placeholder whose facts are given, owned by the
// caller; large selects the 256-pixel variant, else the system's small icon
// size. The facts' status was read before; this takes IconCacheLock and
// holds it for the rest (the shell calls, the sync folder's flag when the
// facts do not have it yet, and the drawing), so the facts of one Extract
// serve both sizes with one status read, one root search and one record
// read. A placeholder with no transfer gets the empty circle, unless its
// sync folder is a selective-sync one, where it gets no circle at all. NULL
// when the shell gives no icon or the copy to draw on cannot be made
// (nothing is cached then), and once the DLL's unload dropped the cache;
// without the circle when the circle cannot be made. Throws std::bad_alloc
// when memory runs out; the lock is released and nothing is leaked.
HICON ComposePlaceholderIcon(PlaceholderFacts& facts, bool large);

// Fades every pixel of a 32bppARGB bitmap in place: each colour channel c
// becomes trunc(c x 0.25 + 191.25), alpha is kept. A bitmap whose pixels
// cannot be locked stays as it was.
void FadeBitmap(Gdiplus::GpBitmap* bitmap);

// The cache key of a faded type icon: the text from the last "." of the
// path (whatever component it is in; "." when there is none) followed by "L"
// (large) or "S" (small).
std::wstring MakeIconKeyFromExtension(const std::wstring& path, bool large);

// The cache key of a circle: the progress in decimal, then "L" or "S".
std::wstring MakeIconKeyFromStatus(int32_t progress, bool large);
