// The current time as Unix seconds and a readable time stamp.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Seconds since 1970-01-01 00:00 UTC of a FILETIME (100-ns units since 1601)
// through ntdll's RtlTimeToSecondsSince1970; 0 when that cannot be bound or
// the time lies before 1970 or beyond 32 bits of seconds.
uint32_t FileTimeToUnixTime(const FILETIME& fileTime);

// The current time in seconds since 1970-01-01 00:00 UTC; 0 on failure.
uint32_t GetUnixTime();

// "<date> <time>.<milliseconds>" in UTF-8, the date as yyyy-MM-dd and the
// time as 24-hour HH:mm:ss in the user's default locale.
std::string FormatTimestamp(const SYSTEMTIME& time);
