// The program's own printf-like formatter: one grammar, a narrow engine over
// 8-bit text and a wide engine over UTF-16 text, both writing through a sink.
// Format strings are always the program's own constants.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Most characters any entry point produces.
constexpr uint64_t kFormatLimit = 1048576;

// Growable heap array; the element size (1 or 2 bytes) is given to every
// operation. The block comes from malloc/realloc.
struct GrowBuffer {
  void* data = nullptr;
  uint64_t capacity = 0;
  uint64_t size = 0;

  void Append(const void* source, uint64_t count, size_t elementSize);
  // Room for count new, uninitialised elements at the end.
  void* Extend(uint64_t count, size_t elementSize);
  // Appends a UTF-16 NUL and hands the block over (free it with free).
  wchar_t* DetachWide();
};

namespace FormatFlag {
enum : uint32_t {
  LeftJustify = 1,
  ForceSign = 2,
  SignSpace = 4,
  AltForm = 8,
  ZeroPad = 0x10,
  UpperDigits = 0x20,
  Signed = 0x40,
  FixedPoint = 0x80,
  WithPort = 0x100,
  OmitEmptyFraction = 0x400,
};
}

struct FormatSink {
  void (*writeNarrow)(FormatSink* sink, const char* text, int32_t count);
  void (*writeWide)(FormatSink* sink, const wchar_t* text, int32_t count);
  uint64_t written;
  uint64_t limit;

  bool Full() const { return written >= limit; }
  // Clipped writes: cut to the space left, then counted.
  void WriteNarrow(const char* text, int64_t count);
  void WriteWide(const wchar_t* text, int64_t count);

  void FormatNarrow(const char* format, va_list* args);
  void FormatWide(const wchar_t* format, va_list* args);

  bool Convert(char letter, int32_t width, int32_t precision, char size, uint32_t flags,
               va_list* args);
  void Pad(char ch, int64_t count);
  void PutNarrow(const char* text, int64_t length, int32_t width, uint32_t flags);
  void PutWide(const wchar_t* text, int64_t length, int32_t width, uint32_t flags);
  void PutInteger(uint64_t value, int radix, int32_t width, int32_t precision, uint32_t flags);
};

bool ParseSpecNarrow(const char** position, int32_t* width, int32_t* precision, char* size,
                     uint32_t* flags, va_list* args);
bool ParseSpecWide(const wchar_t** position, int32_t* width, int32_t* precision, char* size,
                   uint32_t* flags, va_list* args);

// The sinks: fixed caller buffers and growing heap buffers.
struct FixedNarrowSink : FormatSink {
  char* cursor;
  explicit FixedNarrowSink(char* buffer, uint64_t limit);
};
struct FixedWideSink : FormatSink {
  wchar_t* cursor;
  explicit FixedWideSink(wchar_t* buffer, uint64_t limit);
};
// A preset is an optional caller-supplied area; every creator here leaves it empty.
struct FormatPreset {
  void* data = nullptr;
  uint64_t used = 0;
  uint64_t capacity = 0;
};
struct GrowNarrowSink : FormatSink {
  GrowBuffer buffer;
  FormatPreset preset;
  explicit GrowNarrowSink(uint64_t limit = kFormatLimit);
};
struct GrowWideSink : FormatSink {
  GrowBuffer buffer;
  FormatPreset preset;
  explicit GrowWideSink(uint64_t limit = kFormatLimit);
};

std::wstring FormatW(const wchar_t* format, ...);
std::string FormatA(const char* format, ...);
// NUL-terminated malloc'd text, never null; the caller frees it.
char* FormatAlloc(const char* format, va_list* args);
// Stores at most size - 1 characters and a NUL; returns the count stored.
int32_t FormatToBuffer(char* buffer, size_t size, const char* format, ...);
int32_t FormatToBufferW(wchar_t* buffer, size_t size, const wchar_t* format, ...);

// The output gets the C string's text (empty for null); the C string is freed.
void TakeString(std::string& out, char* text);
void TakeWideString(std::wstring& out, wchar_t* text);
