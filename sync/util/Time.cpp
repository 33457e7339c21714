/*
 * Turns system times into Unix seconds, through a function bound at run time, and into readable
 * text.
 */
#include "sync/util/Time.h"

#include "sync/util/NtdllImports.h"
#include "sync/util/TextConversion.h"
#include "sync/util/string/strfmt.h"

uint32_t FileTimeToUnixTime(const FILETIME& fileTime) {
  RtlTimeToSecondsSince1970Function toSeconds = BoundRtlTimeToSecondsSince1970();
  if (!toSeconds) return 0;
  LARGE_INTEGER time;
  time.LowPart = fileTime.dwLowDateTime;
  time.HighPart = static_cast<LONG>(fileTime.dwHighDateTime);
  ULONG seconds = 0;
  if (!toSeconds(&time, &seconds)) return 0;
  return seconds;
}

uint32_t GetUnixTime() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME fileTime;
  if (!SystemTimeToFileTime(&now, &fileTime)) return 0;
  return FileTimeToUnixTime(fileTime);
}

std::string FormatTimestamp(const SYSTEMTIME& time) {
  wchar_t buffer[96] = {};
  int length = GetDateFormatEx(nullptr, 0, &time, L"yyyy'-'MM'-'dd", buffer, 48, nullptr);
  // The returned length counts the NUL: a ten-character date gives 11, so the NUL at index 10
  // becomes the space and the time starts at index 11.
  if (length != 0) buffer[length - 1] = L' ';
  GetTimeFormatEx(nullptr, 0, &time, L"HH':'mm':'ss'", buffer + length, 48);
  // Precision 3 keeps leading zeros: 7 ms prints as ".007".
  return FormatA("%s.%.3d", ToUtf8(buffer).c_str(), static_cast<int>(time.wMilliseconds));
}
