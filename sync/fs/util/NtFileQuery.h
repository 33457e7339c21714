// NtQueryInformationFile, bound from ntdll once per process, and the mapping
// of its NT status to a Win32 error.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>

// Information classes the library asks for.
constexpr ULONG kFileStandardInformation = 5;
constexpr ULONG kFileStreamInformation = 22;

constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);

using NtQueryInformationFileFunction = LONG(NTAPI*)(HANDLE file, IO_STATUS_BLOCK* ioStatus,
                                                    void* information, ULONG length,
                                                    ULONG informationClass);

// The bound function, or null when ntdll lacks it. The first call binds
// (GetModuleHandle, else LoadLibrary, of "ntdll"); the outcome stays for the
// life of the process, and threads racing the first call bind once.
NtQueryInformationFileFunction BoundNtQueryInformationFile();

// The Win32 error code of an NT status (RtlNtStatusToDosError);
// ERROR_GEN_FAILURE when ntdll cannot map it.
uint32_t NtStatusToWin32Error(LONG status);
