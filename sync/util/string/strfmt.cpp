/*
 * Formats printf-like text with its own grammar into sinks that fill a fixed buffer or grow a heap
 * block. An entry point builds a sink and RunEngine walks the format: plain runs are written as
 * they are, ParseSpec reads each conversion and Convert prints it, leaving c, s and S to
 * ConvertText because they depend on the format's character width. WriteNarrow and WriteWide clip
 * output to the limit and count it, then call the sink's own callback to store it. One va_list is
 * passed by pointer throughout, so width, precision and value are taken in the order the caller
 * gave them.
 */
#include "sync/util/string/strfmt.h"

#include <cstring>
#include <type_traits>

#include "sync/core/StdAfx.h"
#include "sync/util/string/strfmt_text.h"

namespace {

using namespace strfmt_text;

const char kModule[] = "sync\\util\\string\\strfmt";

const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Pointers below this are never valid text: small integers passed by mistake.
constexpr uintptr_t kLowestTextAddress = 0x10000;

// Local digit area of the integer writer: the longest number (64 digits of
// radix 2, a point and a leading "0.") fits. Longer zero runs asked for by a
// precision are written as separate padding.
constexpr int kDigitArea = 100;
// Padding runs are filled on the stack in pieces of this size, so that fixed
// sinks never allocate.
constexpr int kPadPiece = 256;

// Cannot wrap below zero, because the clipped writes never let written pass limit.
uint64_t SpaceLeft(const FormatSink* sink) { return sink->limit - sink->written; }

void PutTextOfWidth(FormatSink* sink, const char* text, int64_t length, int32_t width,
                    uint32_t flags) {
  sink->PutNarrow(text, length, width, flags);
}
void PutTextOfWidth(FormatSink* sink, const wchar_t* text, int64_t length, int32_t width,
                    uint32_t flags) {
  sink->PutWide(text, length, width, flags);
}

// s and S: text of either width, each width going to its own writer.
template <typename Char>
void PutStringArgument(FormatSink* sink, const Char* text, int32_t width, int32_t precision,
                       uint32_t flags, const Char* nullText, const Char* errorText) {
  // The replacement texts go through the same precision and width as a real argument, so they can
  // be cut or padded too.
  if (text == nullptr) {
    text = nullText;
  } else if (reinterpret_cast<uintptr_t>(text) < kLowestTextAddress) {
    text = errorText;
  }
  PutTextOfWidth(sink, text, TextLength(text, precision), width, flags);
}

void PutStringArgument(FormatSink* sink, const char* text, int32_t width, int32_t precision,
                       uint32_t flags) {
  PutStringArgument(sink, text, width, precision, flags, kNullText, kErrorText);
}
void PutStringArgument(FormatSink* sink, const wchar_t* text, int32_t width, int32_t precision,
                       uint32_t flags) {
  PutStringArgument(sink, text, width, precision, flags, kNullTextWide, kErrorTextWide);
}

// The other text width than the engine's own.
template <typename Char>
struct OtherWidth;
template <>
struct OtherWidth<char> {
  using Type = wchar_t;
};
template <>
struct OtherWidth<wchar_t> {
  using Type = char;
};

// c, s and S, which the dispatch leaves to the engines. Any other letter
// writes nothing and takes no argument.
template <typename Char>
void ConvertText(FormatSink* sink, char letter, int32_t width, int32_t precision, uint32_t flags,
                 va_list* args) {
  switch (letter) {
    case 'c': {
      // The narrow engine keeps the low 8 bits, the wide one the low 16.
      Char ch = static_cast<Char>(va_arg(*args, int));
      PutTextOfWidth(sink, &ch, 1, width, flags);
      break;
    }
    case 's':
      // s takes text of the format's own width and S the other one: in a wide format, s expects
      // wchar_t text and S expects char text.
      PutStringArgument(sink, va_arg(*args, const Char*), width, precision, flags);
      break;
    case 'S':
      PutStringArgument(sink, va_arg(*args, const typename OtherWidth<Char>::Type*), width,
                        precision, flags);
      break;
    default:
      break;
  }
}

template <typename Char>
bool IsDigit(Char ch) {
  return ch >= '0' && ch <= '9';
}

// Decimal digits of the format text; runs beyond 32 bits are not part of the
// grammar and merely wrap.
template <typename Char>
int32_t ReadDecimal(const Char** position) {
  // Unsigned, because signed overflow on a long run of digits would be undefined.
  uint32_t value = 0;
  const Char* p = *position;
  while (IsDigit(*p)) {
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  *position = p;
  return static_cast<int32_t>(value);
}

// The grammar, over 8-bit or UTF-16 units (whole units are compared).
template <typename Char>
bool ParseSpec(const Char** position, int32_t* width, int32_t* precision, char* size,
               uint32_t* flags, va_list* args) {
  // Reads flags, width, precision and size letter in that order and leaves the position on the
  // conversion letter. A format that ends early leaves it on the NUL, which the caller must test
  // before going on.
  const Char* p = *position + 1;  // past the '%'

  uint32_t found = 0;
  // Flags may come in any order and repeat. A '0' here is always a flag, so "%08d" gives ZeroPad
  // and width 8.
  for (;; ++p) {
    if (*p == ' ') {
      found |= FormatFlag::SignSpace;
    } else if (*p == '#') {
      found |= FormatFlag::AltForm;
    } else if (*p == '+') {
      found |= FormatFlag::ForceSign;
    } else if (*p == '-') {
      found |= FormatFlag::LeftJustify;
    } else if (*p == '0') {
      found |= FormatFlag::ZeroPad;
    } else if (*p == ':') {
      found |= FormatFlag::FixedPoint;
    } else {
      break;
    }
  }

  // -1 stands for "no width given"; as it is smaller than any text length, it never causes
  // padding.
  int32_t w = -1;
  if (*p == '*') {
    int32_t value = va_arg(*args, int32_t);
    if (value < 0) {
      found |= FormatFlag::LeftJustify;
      // A negative width argument means left-justified: -8 becomes LeftJustify with width 8. The
      // negation is done unsigned because negating the smallest int32_t would overflow.
      value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
    }
    w = value;
    ++p;
  } else if (IsDigit(*p)) {
    w = ReadDecimal(&p);
  }

  // -1 stands for "no precision given". A '.' without digits or '*' leaves it so, while a negative
  // '*' argument becomes 0; both differ from the C library's printf.
  int32_t prec = -1;
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      int32_t value = va_arg(*args, int32_t);
      prec = value > 0 ? value : 0;
      ++p;
    } else if (IsDigit(*p)) {
      prec = ReadDecimal(&p);
    }
  }

  char letter = 0;
  // Only one size letter is taken. In "%lld" the second 'l' therefore becomes the conversion
  // letter, which prints nothing, and the 'd' follows as plain text; 64-bit values need "%Ld".
  if (*p == 'L' || *p == 'l') {
    letter = static_cast<char>(*p);
    ++p;
  }

  *width = w;
  *precision = prec;
  *size = letter;
  *flags = found;
  *position = p;
  // No input is rejected, so the result is always true and RunEngine does not look at it.
  return true;
}

void WriteRun(FormatSink* sink, const char* text, int64_t count) { sink->WriteNarrow(text, count); }
void WriteRun(FormatSink* sink, const wchar_t* text, int64_t count) {
  sink->WriteWide(text, count);
}

template <typename Char>
void RunEngine(FormatSink* sink, const Char* format, va_list* args) {
  if (sink->Full()) return;
  const Char* p = format;
  for (;;) {
    // Collects everything up to the next '%' or the end, so that plain text goes out in one write
    // instead of one per character.
    const Char* run = p;
    while (*p != 0 && *p != '%') ++p;
    if (p != run) {
      WriteRun(sink, run, p - run);
      if (sink->Full()) return;
    }
    if (*p == 0) return;

    int32_t width;
    int32_t precision;
    char size;
    uint32_t flags;
    ParseSpec(&p, &width, &precision, &size, &flags, args);
    if (*p == 0) return;  // the format ends inside the conversion
    char letter = static_cast<char>(*p & 0xFF);
    // The shared dispatch goes first; false means that the letter depends on the engine's
    // character width or is unknown.
    if (!sink->Convert(letter, width, precision, size, flags, args)) {
      ConvertText<Char>(sink, letter, width, precision, flags, args);
    }
    ++p;
    // Once the sink is full, nothing more could be stored, so the rest of the format is not parsed
    // and its arguments are not read.
    if (sink->Full()) return;
  }
}

// Where a growing sink stores its next count elements: the preset area while
// it has room (one element always stays free for the terminator), else the
// growing buffer, which takes over what the preset held.
template <typename Element>
Element* GrowRoom(GrowBuffer& buffer, FormatPreset& preset, uint64_t count) {
  if (preset.data != nullptr) {
    // The strict comparison keeps the terminator's element free: with capacity 16 and 10 used, 5
    // more fit, but 6 more move everything to the buffer.
    if (preset.used + count < preset.capacity) {
      Element* target = static_cast<Element*>(preset.data) + preset.used;
      preset.used += count;
      return target;
    }
    // Starts the buffer at its front, so the preset's text comes first and the new elements follow
    // it. The preset is then reset, as its contents now live in the buffer.
    buffer.size = 0;
    buffer.Append(preset.data, preset.used, sizeof(Element));
    preset = FormatPreset();
  }
  // The pointer holds only until the next write, since growing may move the block.
  return static_cast<Element*>(buffer.Extend(count, sizeof(Element)));
}

// Going through unsigned char matters where char is signed: byte 0xE9 becomes 0x00E9 instead of
// 0xFFE9. In the other direction 0x20AC is cut to 0xAC.
template <typename Target, typename Source>
void CopyUnits(Target* target, const Source* source, int32_t count) {
  // Byte to unit zero-extends, unit to byte keeps the low 8 bits; no code page.
  using UnsignedSource =
      typename std::conditional<sizeof(Source) == 1, unsigned char, Source>::type;
  for (int32_t i = 0; i < count; ++i) {
    target[i] = static_cast<Target>(static_cast<UnsignedSource>(source[i]));
  }
}

}  // namespace

// ---- clipped writes ----

void FormatSink::WriteNarrow(const char* text, int64_t count) {
  if (count <= 0) return;
  uint64_t space = SpaceLeft(this);
  // Output past the limit is dropped without an error, so a full sink simply holds the beginning
  // of the text.
  if (static_cast<uint64_t>(count) > space) count = static_cast<int64_t>(space);
  while (count > 0) {
    // The callbacks take a 32-bit count, so a longer run is handed over in pieces. They only
    // store; counting in written is done here.
    int32_t piece = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    writeNarrow(this, text, piece);
    written += static_cast<uint64_t>(piece);
    text += piece;
    count -= piece;
  }
}

void FormatSink::WriteWide(const wchar_t* text, int64_t count) {
  if (count <= 0) return;
  uint64_t space = SpaceLeft(this);
  if (static_cast<uint64_t>(count) > space) count = static_cast<int64_t>(space);
  while (count > 0) {
    int32_t piece = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    writeWide(this, text, piece);
    written += static_cast<uint64_t>(piece);
    text += piece;
    count -= piece;
  }
}

// ---- engines and grammar ----

void FormatSink::FormatNarrow(const char* format, va_list* args) { RunEngine(this, format, args); }

void FormatSink::FormatWide(const wchar_t* format, va_list* args) { RunEngine(this, format, args); }

bool ParseSpecNarrow(const char** position, int32_t* width, int32_t* precision, char* size,
                     uint32_t* flags, va_list* args) {
  return ParseSpec(position, width, precision, size, flags, args);
}

bool ParseSpecWide(const wchar_t** position, int32_t* width, int32_t* precision, char* size,
                   uint32_t* flags, va_list* args) {
  return ParseSpec(position, width, precision, size, flags, args);
}

// ---- dispatch ----

bool FormatSink::Convert(char letter, int32_t width, int32_t precision, char size, uint32_t flags,
                         va_list* args) {
  // Only 'L' selects a 64-bit argument. 'l' is accepted by the grammar but still reads 32 bits,
  // which matches long on Windows.
  const bool longValue = size == 'L';
  switch (letter) {
    case '%':
      // Takes no argument and ignores any width or precision.
      WriteNarrow("%", 1);
      return true;
    case 'd':
    case 'i': {
      // A 32-bit value is sign-extended first, so -1 stays -1 in 64 bits and PutInteger can tell
      // its sign from the top bit.
      int64_t value = longValue ? va_arg(*args, int64_t) : va_arg(*args, int32_t);
      PutInteger(static_cast<uint64_t>(value), 10, width, precision, flags | FormatFlag::Signed);
      return true;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'b': {
      // Zero-extended, so a 32-bit 0xFFFFFFFF prints as 4294967295 and not as a 64-bit number.
      uint64_t value = longValue ? va_arg(*args, uint64_t) : va_arg(*args, uint32_t);
      int radix = 10;
      if (letter == 'x' || letter == 'X') radix = 16;
      if (letter == 'o') radix = 8;
      if (letter == 'b') radix = 2;
      if (letter == 'X') flags |= FormatFlag::UpperDigits;
      PutInteger(value, radix, width, precision, flags);
      return true;
    }
    case 'p': {
      // A pointer-sized argument, shown as "0x" and at least 16 digits in
      // both builds.
      uint64_t value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
      PutInteger(value, 16, width, precision < 0 ? 16 : precision,
                 (flags & ~FormatFlag::UpperDigits) | FormatFlag::AltForm);
      return true;
    }

    case 't':
    case 'z':
    case 'm':
    case 'U':
    case 'e':
    case 'f':
    case 'H':
    case 'h':
    case 'I':
    case 'V':
    case 'a':
    case 'A':
    case 'Y':
    case 'Z':
    case 'O':
    case 'B':
    case 'D':
      // The size letter means nothing to them.
      return ConvertSpecial(letter, width, precision, flags, args);

    default:
      // c, s, S (the engines' own) and unknown letters.
      return false;
  }
}

// ---- writers ----

void FormatSink::Pad(char ch, int64_t count) {
  // A negative count is a caller's mistake; the callers in this file test their padding before
  // they pass it.
  if (count < 0) FatalAssert(kModule, 125);
  // Clipped before the loop, so a huge width costs no more rounds than the sink has room for.
  uint64_t space = SpaceLeft(this);
  if (static_cast<uint64_t>(count) > space) count = static_cast<int64_t>(space);
  if (count == 0) return;
  char run[kPadPiece];
  // Filled once, only as far as needed, and written again for each piece: a count of 600 goes out
  // as 256, 256 and 88.
  std::memset(run, ch, static_cast<size_t>(count < kPadPiece ? count : kPadPiece));
  while (count > 0) {
    int64_t piece = count < kPadPiece ? count : kPadPiece;
    WriteNarrow(run, piece);
    count -= piece;
  }
}

void FormatSink::PutNarrow(const char* text, int64_t length, int32_t width, uint32_t flags) {
  int64_t fieldWidth = width;
  uint64_t space = SpaceLeft(this);
  if (length > 0 && static_cast<uint64_t>(length) > space) {
    // Text that exactly fills its field is cut together with the field.
    if (length == width) fieldWidth = static_cast<int64_t>(space);
    length = static_cast<int64_t>(space);
  }
  // Empty text writes nothing at all, not even the padding of its width.
  if (length <= 0) return;
  int64_t padding = fieldWidth - length;
  if (!(flags & FormatFlag::LeftJustify) && padding > 0) Pad(' ', padding);
  WriteNarrow(text, length);
  if ((flags & FormatFlag::LeftJustify) && padding > 0) Pad(' ', padding);
}

void FormatSink::PutWide(const wchar_t* text, int64_t length, int32_t width, uint32_t flags) {
  uint64_t space = SpaceLeft(this);
  if (length > 0 && static_cast<uint64_t>(length) > space) {
    length = static_cast<int64_t>(space);
  }
  // As in PutNarrow, empty text leaves out its padding too.
  if (length <= 0) return;
  int64_t padding = static_cast<int64_t>(width) - length;
  if (!(flags & FormatFlag::LeftJustify) && padding > 0) Pad(' ', padding);
  WriteWide(text, length);
  if ((flags & FormatFlag::LeftJustify) && padding > 0) Pad(' ', padding);
}

void FormatSink::PutInteger(uint64_t value, int radix, int32_t width, int32_t precision,
                            uint32_t flags) {
  // The digit sets hold 36 characters, and the division loop below would never end with radix 1
  // and would divide by zero with radix 0.
  if (radix < 2 || radix > 36) return;
  const char* digitSet = (flags & FormatFlag::UpperDigits) ? kUpperDigits : kLowerDigits;

  char sign = 0;
  if (flags & FormatFlag::Signed) {
    if (static_cast<int64_t>(value) < 0) {
      sign = '-';
      // Unsigned negation gives the right magnitude even for the smallest int64_t, which has no
      // positive counterpart.
      value = 0 - value;
    } else if (flags & FormatFlag::ForceSign) {
      sign = '+';
    } else if (flags & FormatFlag::SignSpace) {
      sign = ' ';
    }
  }
  const bool altForm = (flags & FormatFlag::AltForm) != 0;
  // What is left of the width for digits and padding once the sign and "0x" have taken their
  // places. Without a width it is negative, so no padding results.
  int64_t room = width;
  if (sign != 0) room -= 1;
  if (altForm) room -= 2;

  // Digits are composed from the end of the area backwards.
  char area[kDigitArea];
  char* const end = area + kDigitArea;
  char* text = end;
  const uint64_t base = static_cast<uint64_t>(radix);
  // The loop runs at least once, so that 0 prints as "0".
  do {
    *--text = digitSet[value % base];
    value /= base;
  } while (value != 0);
  const int64_t digits = end - text;

  // Zeros between the point (or the sign) and the digits, and whether "0."
  // leads the text.
  int64_t zeros = 0;
  bool pointFirst = false;
  // Precision is the number of digits after the point here, and the value is an integer scaled to
  // match: 1234 with precision 2 prints as 12.34.
  if ((flags & FormatFlag::FixedPoint) && precision >= 0) {
    if (digits > precision) {
      int64_t whole = digits - precision;
      // Moves the whole part one place towards the front to open a gap for the point: for 1234 and
      // precision 2, "12" moves and '.' takes the place after it. At most 64 digits are in the
      // area, so there is room in front.
      std::memmove(text - 1, text, static_cast<size_t>(whole));
      --text;
      text[whole] = '.';
    } else {
      // Too few digits for a whole part: 5 with precision 2 gets one zero and a leading "0.",
      // giving 0.05.
      zeros = precision - digits;
      pointFirst = true;
    }
  } else if (precision > digits) {
    // Without FixedPoint, precision is the least number of digits: 42 with precision 5 gets three
    // zeros, giving 00042.
    zeros = precision - digits;
  }
  int64_t tail = end - text;  // digits, with an inner point
  const int64_t bodyLength = (pointFirst ? 2 : 0) + zeros + tail;
  // Decided before any zero is stored, since a large precision would otherwise run past the front
  // of the area.
  const bool composed = bodyLength <= kDigitArea;
  if (composed) {
    text -= zeros;
    std::memset(text, '0', static_cast<size_t>(zeros));
    if (pointFirst) {
      text -= 2;
      text[0] = '0';
      text[1] = '.';
    }
  }

  const int64_t padding = room - bodyLength;
  const bool left = (flags & FormatFlag::LeftJustify) != 0;
  const bool zeroPad = (flags & FormatFlag::ZeroPad) != 0;
  // Spaces go before the sign and "0x", zeros after them. With width 6, -42 prints as "   -42", or
  // as "-00042" with ZeroPad.
  if (!left && !zeroPad && padding > 0) Pad(' ', padding);
  if (sign != 0) WriteNarrow(&sign, 1);
  if (altForm) WriteNarrow("0x", 2);
  if (composed) {
    // ZeroPad wins over LeftJustify: the zeros are written in front even when both flags are set,
    // and no spaces follow.
    if (zeroPad && padding > 0) Pad('0', padding);
    WriteNarrow(text, end - text);
  } else {
    // A precision longer than the area: its zeros go out as padding.
    int64_t leading = (zeroPad && padding > 0) ? padding : 0;
    if (pointFirst) {
      Pad('0', leading);
      WriteNarrow("0.", 2);
      Pad('0', zeros);
    } else {
      Pad('0', leading + zeros);
    }
    // text still points at the first digit here, since no zeros or "0." were put in front of it in
    // the area.
    WriteNarrow(text, tail);
  }
  if (left && !zeroPad && padding > 0) Pad(' ', padding);
}

// ---- sinks ----

FixedNarrowSink::FixedNarrowSink(char* buffer, uint64_t limit)
    : FormatSink{&FixedNarrowSink::WriteNarrow, &FixedNarrowSink::WriteWide, 0, limit},
      cursor(buffer) {}

// Makes no bounds check: the clipped writes have already cut count to the limit, so the limit must
// not exceed the buffer's room. The cursor ends just past the text, where the entry point puts the
// NUL.
void FixedNarrowSink::WriteNarrow(FormatSink* sink, const char* text, int32_t count) {
  auto* self = static_cast<FixedNarrowSink*>(sink);
  std::memcpy(self->cursor, text, static_cast<size_t>(count));
  self->cursor += count;
}

void FixedNarrowSink::WriteWide(FormatSink* sink, const wchar_t* text, int32_t count) {
  auto* self = static_cast<FixedNarrowSink*>(sink);
  CopyUnits(self->cursor, text, count);
  self->cursor += count;
}

FixedWideSink::FixedWideSink(wchar_t* buffer, uint64_t limit)
    : FormatSink{&FixedWideSink::WriteNarrow, &FixedWideSink::WriteWide, 0, limit},
      cursor(buffer) {}

void FixedWideSink::WriteNarrow(FormatSink* sink, const char* text, int32_t count) {
  auto* self = static_cast<FixedWideSink*>(sink);
  CopyUnits(self->cursor, text, count);
  self->cursor += count;
}

void FixedWideSink::WriteWide(FormatSink* sink, const wchar_t* text, int32_t count) {
  auto* self = static_cast<FixedWideSink*>(sink);
  // count is in UTF-16 units but memcpy takes bytes.
  std::memcpy(self->cursor, text, static_cast<size_t>(count) * sizeof(wchar_t));
  self->cursor += count;
}

GrowNarrowSink::GrowNarrowSink(uint64_t limit)
    : FormatSink{&GrowNarrowSink::WriteNarrow, &GrowNarrowSink::WriteWide, 0, limit} {}

void GrowNarrowSink::WriteNarrow(FormatSink* sink, const char* text, int32_t count) {
  auto* self = static_cast<GrowNarrowSink*>(sink);
  // Room is taken and counted as used before the copy, so the target must be filled completely.
  char* target = GrowRoom<char>(self->buffer, self->preset, static_cast<uint64_t>(count));
  std::memcpy(target, text, static_cast<size_t>(count));
}

void GrowNarrowSink::WriteWide(FormatSink* sink, const wchar_t* text, int32_t count) {
  auto* self = static_cast<GrowNarrowSink*>(sink);
  CopyUnits(GrowRoom<char>(self->buffer, self->preset, static_cast<uint64_t>(count)), text, count);
}

GrowWideSink::GrowWideSink(uint64_t limit)
    : FormatSink{&GrowWideSink::WriteNarrow, &GrowWideSink::WriteWide, 0, limit} {}

void GrowWideSink::WriteNarrow(FormatSink* sink, const char* text, int32_t count) {
  auto* self = static_cast<GrowWideSink*>(sink);
  CopyUnits(GrowRoom<wchar_t>(self->buffer, self->preset, static_cast<uint64_t>(count)), text,
            count);
}

void GrowWideSink::WriteWide(FormatSink* sink, const wchar_t* text, int32_t count) {
  auto* self = static_cast<GrowWideSink*>(sink);
  wchar_t* target = GrowRoom<wchar_t>(self->buffer, self->preset, static_cast<uint64_t>(count));
  std::memcpy(target, text, static_cast<size_t>(count) * sizeof(wchar_t));
}

// ---- entry points ----

std::wstring FormatW(const wchar_t* format, ...) {
  GrowWideSink sink(kFormatLimit);
  va_list args;
  va_start(args, format);
  sink.FormatWide(format, &args);
  va_end(args);
  std::wstring result;
  // DetachWide adds the NUL and gives up the block, and TakeWideString copies and frees it. The
  // copy ends at the first NUL, so a NUL printed through c cuts the result.
  TakeWideString(result, sink.buffer.DetachWide());
  return result;
}

// The caller owns the returned block and releases it with free. The va_list also stays the
// caller's, who must call va_end on it.
char* FormatAlloc(const char* format, va_list* args) {
  GrowNarrowSink sink(kFormatLimit);
  sink.FormatNarrow(format, args);
  // Even empty output gets a block, so the result is never null.
  *static_cast<char*>(sink.buffer.Extend(1, 1)) = '\0';
  return static_cast<char*>(sink.buffer.data);
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The block is handed straight to TakeString, which frees it after copying.
  char* text = FormatAlloc(format, &args);
  va_end(args);
  std::string result;
  TakeString(result, text);
  return result;
}

int32_t FormatToBuffer(char* buffer, size_t size, const char* format, ...) {
  // No room even for the NUL: leave the buffer untouched.
  if (size == 0) return 0;
  // One character is held back for the NUL. With size 4, "hello" is stored as "hel" and 3 is
  // returned: the count stored, not the full length that snprintf would report.
  FixedNarrowSink sink(buffer, size - 1);
  va_list args;
  va_start(args, format);
  sink.FormatNarrow(format, &args);
  va_end(args);
  *sink.cursor = '\0';
  return static_cast<int32_t>(sink.written);
}

int32_t FormatToBufferW(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  if (size == 0) return 0;
  // size counts wchar_t units, not bytes, and one of them is kept for the NUL.
  FixedWideSink sink(buffer, size - 1);
  va_list args;
  va_start(args, format);
  sink.FormatWide(format, &args);
  va_end(args);
  *sink.cursor = L'\0';
  return static_cast<int32_t>(sink.written);
}

// Takes ownership of text, which must come from malloc or a relative and must not be used
// afterwards. Null gives an empty string.
void TakeString(std::string& out, char* text) {
  out.clear();
  if (text != nullptr) out.assign(text);
  std::free(text);
}

// Follows the same ownership rule as TakeString; ToWide's calloc block fits it as well as
// DetachWide's.
void TakeWideString(std::wstring& out, wchar_t* text) {
  out.clear();
  if (text != nullptr) out.assign(text);
  std::free(text);
}
