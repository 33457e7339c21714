// The shell's own icon of a file type or of a folder, as a GDI+ bitmap. The
// file itself is never opened: the shell answers from the name and the
// attributes alone.
#pragma once

#include "sync/core/StdAfx.h"

#include <string>

#include "sync/util/GdiOwners.h"

// True when the running Windows is 6.minor with service pack 0 or later
// (VerifyVersionInfoW on major, minor and service-pack major, each at
// least the given one), as the SDK's IsWindowsVersionOrGreater(6, minor, 0).
bool IsWindowsVersionOrGreater(int minor);

// A new 32bppARGB bitmap of the shell's icon for path, owned by the caller.
// large: the 256-pixel icon of the shell's jumbo image list; on Windows 6.0
// and 6.1, for a folder, the stock folder icon loaded at 256 x 256 from its
// module instead. Otherwise the system's small icon. isFolder asks for the
// folder icon. Null when the shell gives no icon (the image list, its icon
// or the stock icon's module cannot be had) or GDI+ makes no bitmap.
GpBitmapPtr GetShellIconBitmap(const std::wstring& path, bool large, bool isFolder);
