// The program's own printf-like formatter: one grammar, a narrow engine over
// 8-bit text and a wide engine over UTF-16 text, both writing through a sink.
// Format strings are always the program's own constants.
//
// No conversion changes code pages: 8-bit text written into a wide sink is
// widened unit by unit, UTF-16 text written into a narrow sink keeps the low
// 8 bits of each unit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sync/util/string/GrowBuffer.h"
#include "sync/util/string/NetAddress.h"

// Most characters any entry point produces.
constexpr uint64_t kFormatLimit = 1048576;

namespace FormatFlag {
enum : uint32_t {
  LeftJustify = 1,  // '-'
  ForceSign = 2,    // '+'
  SignSpace = 4,    // ' '
  AltForm = 8,      // '#': "0x" after the sign, whatever the radix
  ZeroPad = 0x10,   // '0'
  UpperDigits = 0x20,
  Signed = 0x40,
  FixedPoint = 0x80,  // ':': an integer shown with `precision` decimals
  WithPort = 0x100,
  OmitEmptyFraction = 0x400,
};
}

// What every engine and conversion writes through. The callbacks neither clip
// nor count: every writer clips to the space left first and counts after, so
// `written` never exceeds `limit`.
struct FormatSink {
  void (*writeNarrow)(FormatSink* sink, const char* text, int32_t count);
  void (*writeWide)(FormatSink* sink, const wchar_t* text, int32_t count);
  uint64_t written;  // characters stored so far, in the sink's own unit
  uint64_t limit;

  bool Full() const { return written >= limit; }
  // Clipped writes: cut to the space left, then counted.
  void WriteNarrow(const char* text, int64_t count);
  void WriteWide(const wchar_t* text, int64_t count);

  // The engines.
  void FormatNarrow(const char* format, va_list* args);
  void FormatWide(const wchar_t* format, va_list* args);

  // One conversion; false for c, s, S and every letter it does not know.
  bool Convert(char letter, int32_t width, int32_t precision, char size, uint32_t flags,
               va_list* args);
  // count copies of ch through writeNarrow; a negative count is fatal.
  void Pad(char ch, int64_t count);
  // Text with width padding.
  void PutNarrow(const char* text, int64_t length, int32_t width, uint32_t flags);
  void PutWide(const wchar_t* text, int64_t length, int32_t width, uint32_t flags);
  // One number in radix 2 to 36.
  void PutInteger(uint64_t value, int radix, int32_t width, int32_t precision, uint32_t flags);

  // The special conversions: t z m U e f H h I V a A Y Z O, and the reserved
  // B and D (fatal). False for every letter that is none of them. Pointer
  // arguments are read as pointers: H and h take a 20-byte digest, V 16 bytes
  // of an IPv6 address, a and A a const NetAddress*, O a
  // const StringSerializable*.
  bool ConvertSpecial(char letter, int32_t width, int32_t precision, uint32_t flags, va_list* args);
  // Bytes outside A-Z a-z 0-9 - . / _ ~ become '%' and two lower-case hex
  // digits (U).
  void PutUrlEncoded(const char* text, int64_t length);
  // Every byte becomes '%' and two lower-case hex digits (e).
  void PutPercentEncoded(const char* text, int64_t length);
  // Fixed-point double with precision decimals (6 when none): the exact digits
  // of the stored value, rounded half up at the last decimal; precision 0
  // drops the fraction (f).
  void PutDouble(double value, int32_t width, int32_t precision, uint32_t flags);
  // Dotted quad of an address in host order (I).
  void PutIPv4(uint32_t address, int32_t width, int32_t precision, uint32_t flags);
  // Text form of 16 bytes of an IPv6 address in network order (V).
  void PutIPv6(const uint8_t* address, int32_t width, int32_t precision, uint32_t flags);
  // Address, with FormatFlag::WithPort also the port (a, A).
  void PutSockAddr(const NetAddress* address, int32_t width, int32_t precision, uint32_t flags);
  // A byte count as bits per second in Kb, Mb or Gb (Y).
  void PutBitRate(int64_t bytes, int32_t width, int32_t precision, uint32_t flags);
  // A byte count in kB to EB with the localised unit names (Z).
  void PutByteSize(int64_t bytes, int32_t width, uint32_t flags);
};

// Parses the flags, width, precision and size letter after the '%' at
// *position; leaves *position on the conversion letter (or on the
// terminating NUL). Always true.
bool ParseSpecNarrow(const char** position, int32_t* width, int32_t* precision, char* size,
                     uint32_t* flags, va_list* args);
bool ParseSpecWide(const wchar_t** position, int32_t* width, int32_t* precision, char* size,
                   uint32_t* flags, va_list* args);

// The sinks: fixed caller buffers and growing heap buffers. WriteNarrow and
// WriteWide of each sink are its callbacks; the clipped writes of FormatSink
// stay reachable under the same names.
struct FixedNarrowSink : FormatSink {
  char* cursor;
  explicit FixedNarrowSink(char* buffer, uint64_t limit);

  using FormatSink::WriteNarrow;
  using FormatSink::WriteWide;
  static void WriteNarrow(FormatSink* sink, const char* text, int32_t count);
  static void WriteWide(FormatSink* sink, const wchar_t* text, int32_t count);
};
struct FixedWideSink : FormatSink {
  wchar_t* cursor;
  explicit FixedWideSink(wchar_t* buffer, uint64_t limit);

  using FormatSink::WriteNarrow;
  using FormatSink::WriteWide;
  static void WriteNarrow(FormatSink* sink, const char* text, int32_t count);
  static void WriteWide(FormatSink* sink, const wchar_t* text, int32_t count);
};
// A preset is an optional caller-supplied area {data, used, capacity} in the
// sink's elements; every creator here leaves it empty.
struct FormatPreset {
  void* data = nullptr;
  uint64_t used = 0;
  uint64_t capacity = 0;
};
struct GrowNarrowSink : FormatSink {
  GrowBuffer buffer;  // 1-byte elements
  FormatPreset preset;
  explicit GrowNarrowSink(uint64_t limit = kFormatLimit);

  using FormatSink::WriteNarrow;
  using FormatSink::WriteWide;
  static void WriteNarrow(FormatSink* sink, const char* text, int32_t count);
  static void WriteWide(FormatSink* sink, const wchar_t* text, int32_t count);
};
struct GrowWideSink : FormatSink {
  GrowBuffer buffer;  // 2-byte elements
  FormatPreset preset;
  explicit GrowWideSink(uint64_t limit = kFormatLimit);

  using FormatSink::WriteNarrow;
  using FormatSink::WriteWide;
  static void WriteNarrow(FormatSink* sink, const char* text, int32_t count);
  static void WriteWide(FormatSink* sink, const wchar_t* text, int32_t count);
};

// At most kFormatLimit characters.
std::wstring FormatW(const wchar_t* format, ...);
std::string FormatA(const char* format, ...);
// NUL-terminated malloc'd text, never null; the caller frees it.
char* FormatAlloc(const char* format, va_list* args);
// Stores at most size - 1 characters and a NUL and returns the count stored
// (the cut length when the text was cut); a size of 0 stores nothing and
// returns 0.
int32_t FormatToBuffer(char* buffer, size_t size, const char* format, ...);
int32_t FormatToBufferW(wchar_t* buffer, size_t size, const wchar_t* format, ...);

// The output gets the C string's text (empty for null); the C string is freed.
void TakeString(std::string& out, char* text);
void TakeWideString(std::wstring& out, wchar_t* text);
