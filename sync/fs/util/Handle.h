// File and stream handles: the handle classes and the free functions of the
// handle module.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sync/fs/util/FileHandle.h"
#include "sync/fs/util/FolderHandle.h"
#include "sync/fs/util/HandleFactory.h"
#include "sync/fs/util/HandleKind.h"
#include "sync/fs/util/IoResult.h"
#include "sync/fs/util/OpenMode.h"
#include "sync/fs/util/StreamHandle.h"
#include "sync/fs/util/SymlinkHandle.h"
#include "sync/fs/util/SyncHandle.h"

// The one CreateFileW behind every Open: the row's access, disposition and
// flags, all three share flags, extraFlags and extraAccess added, and
// FILE_FLAG_NO_BUFFERING when noBuffering is set. INVALID_HANDLE_VALUE on
// failure, with the thread's last error set.
//
// OpenMode::Append opens for appending only (FILE_APPEND_DATA without
// FILE_WRITE_DATA): every write lands at the current end of the file, also
// while other handles or processes append to it.
HANDLE OpenWithMode(const std::wstring& name, OpenMode mode, bool noBuffering, uint32_t extraFlags,
                    uint32_t extraAccess);

// Whether the file behind an open handle is marked for deletion; false for
// INVALID_HANDLE_VALUE and when the query fails. The first call binds
// NtQueryInformationFile, whatever handle it is given.
bool IsDeletePending(HANDLE handle);

// The whole file in a new malloc'd block of size + 1 bytes, the last one a
// NUL, freed by the caller with free. *size (when given) gets the file's
// size. Null with *size 0 on any failure, the thread's last error telling
// why; a file that one read or this process's address space cannot hold is
// refused with ERROR_FILE_TOO_LARGE.
char* ReadWholeFile(const std::wstring& path, size_t* size);
