// Questions the handle and snapshot tests ask of the platform itself, so that
// a test can tell a fault of ours from a call the platform lacks.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>

// Whether a write-open of a read-only file goes through. It does for root
// under Wine: Wine keeps the attribute as missing Unix write bits, which root
// ignores.
inline bool PlatformOpensReadOnlyFilesForWriting(const std::wstring& scratchFile) {
  HANDLE file = CreateFileW(scratchFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  SetFileAttributesW(scratchFile.c_str(), FILE_ATTRIBUTE_READONLY);
  file = CreateFileW(scratchFile.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  bool opened = file != INVALID_HANDLE_VALUE;
  if (opened) CloseHandle(file);
  SetFileAttributesW(scratchFile.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(scratchFile.c_str());
  return opened;
}

using ProbeNtQueryInformationFile = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);

// NtQueryInformationFile straight from ntdll; status of the call, the
// record in *information.
inline LONG ProbeQueryInformationFile(HANDLE handle, void* information, ULONG length,
                                      ULONG informationClass) {
  auto query = reinterpret_cast<ProbeNtQueryInformationFile>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationFile")));
  IO_STATUS_BLOCK ioStatus = {};
  return query(handle, &ioStatus, information, length, informationClass);
}

inline uint32_t ProbeNtStatusToDosError(LONG status) {
  using Function = ULONG(NTAPI*)(LONG);
  auto toDos = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "RtlNtStatusToDosError")));
  return toDos(status);
}

// Whether the platform's FILE_STANDARD_INFORMATION shows DeletePending for
// a handle whose file was marked for deletion (Wine 8 leaves it 0).
inline bool PlatformReportsDeletePending(HANDLE markedFile) {
  unsigned char record[24] = {};
  ProbeQueryInformationFile(markedFile, record, sizeof(record), 5);
  return record[20] != 0;
}

// Marks the file behind an open handle (opened with DELETE access) for
// deletion; it goes away when its last handle closes.
inline bool MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) !=
         FALSE;
}

// Seconds since 1970 as a FILETIME.
inline FILETIME UnixTimeToFileTime(int64_t seconds) {
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<uint64_t>(seconds * 10000000 + 116444736000000000LL);
  return FILETIME{ticks.LowPart, ticks.HighPart};
}
