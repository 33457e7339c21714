// Small operating-system queries and actions: user name, preferred UI
// language, named mutexes, universal names and writing a file by replacement.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// The user name of the calling thread; empty on failure.
std::wstring GetCurrentUserName();

// Makes data (count bytes) the content of the file at path. An existing file
// is replaced only once the whole data stands in "<path>.new", so a failed
// write leaves it as it was. A path whose working names would not fit the
// name buffers (260 characters, 32,767 with "\\?\") is refused before
// anything is written. True when the data stands in the target; the Win32
// error is kept on failure.
bool SaveFileReplacing(const wchar_t* path, const void* data, size_t count);

// That locale information of the user's first preferred UI language; empty
// on failure.
std::wstring GetPreferredUILanguageInfo(LCTYPE type);

// True when a mutex of that name exists and may be opened for SYNCHRONIZE.
bool MutexExists(const std::wstring& name);

// The universal (UNC) form of a path on a network drive; otherwise, and on
// any failure, the path itself.
std::wstring GetUniversalName(const wchar_t* path);
