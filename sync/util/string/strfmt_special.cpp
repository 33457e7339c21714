// The formatter's own conversions beyond the printf core: 64-bit decimals,
// counted text, URL and percent encoding, fixed-point doubles, digests,
// IP addresses, bit rates, sizes with localised units and serialisable
// objects.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

#include "sync/util/string/LocalizedStrings.h"
#include "sync/core/StdAfx.h"
#include "sync/util/StringSerializable.h"
#include "sync/util/string/strfmt.h"
#include "sync/util/string/strfmt_text.h"

namespace {

using namespace strfmt_text;

const char kModule[] = "sync\\util\\string\\strfmt";

const char kHexDigits[] = "0123456789abcdef";

// Decimals a fraction of a double can have: no bit of it lies below 2^-1074,
// and 2^-k has exactly k decimals. Further digits asked for by a precision are
// zeros.
constexpr int kMaxFractionDigits = 1074;

// A fraction as a binary fixed-point number, least significant limb first,
// its point above the last limb: 34 * 32 bits hold all 1074 binary places.
constexpr int kFractionLimbs = 34;

// The first count decimals (1 to kMaxFractionDigits) of fraction, which is
// below 1, worked out from its exact binary value and rounded half up at the
// last one. True when the rounding carries out of the first decimal.
bool FractionDigits(double fraction, int32_t count, char* digits) {
  uint64_t bits;
  std::memcpy(&bits, &fraction, sizeof(bits));
  const int biased = static_cast<int>(bits >> 52);  // the sign bit is clear
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;  // of the mantissa's lowest bit
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }

  // mantissa * 2^exponent as fixed point: mantissa shifted up by at least 14
  // bits, spread over up to three limbs. A fraction below 1 leaves none of
  // them past the end.
  uint32_t limbs[kFractionLimbs] = {};
  const int shift = exponent + 32 * kFractionLimbs;
  const int offset = shift % 32;
  const uint64_t shifted = mantissa << offset;
  const uint32_t parts[3] = {static_cast<uint32_t>(shifted), static_cast<uint32_t>(shifted >> 32),
                             offset == 0 ? 0u : static_cast<uint32_t>(mantissa >> (64 - offset))};
  int low = shift / 32;
  for (int i = 0; i < 3 && low + i < kFractionLimbs; ++i) limbs[low + i] = parts[i];

  // Each product by 10 pushes the next decimal out of the top limb. Limbs
  // below `low` are zero and stay so: short fractions cost a few limbs.
  for (int32_t i = 0; i < count; ++i) {
    while (low < kFractionLimbs && limbs[low] == 0) ++low;
    uint32_t carry = 0;
    for (int limb = low; limb < kFractionLimbs; ++limb) {
      const uint64_t product = uint64_t{limbs[limb]} * 10 + carry;
      limbs[limb] = static_cast<uint32_t>(product);
      carry = static_cast<uint32_t>(product >> 32);
    }
    digits[i] = static_cast<char>('0' + carry);
  }

  // What is left is at least a half exactly when its top bit is set.
  if (limbs[kFractionLimbs - 1] < 0x80000000u) return false;
  for (int32_t i = count - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// Where the a and A conversions recognise an IPv4-mapped IPv6 address.
const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Trailing blanks that fill a field of width characters, of which the
// conversion has written written - start.
void PadFieldEnd(FormatSink* sink, uint64_t start, int32_t width) {
  const int64_t used = static_cast<int64_t>(sink->written - start);
  if (width > used) sink->Pad(' ', width - used);
}

// The inet_ntop text of 16 address bytes, or "<ERROR>". The buffer holds
// every form the platform writes, the longest being six groups followed by a
// dotted quad.
const char* IPv6Text(const uint8_t* address, char (&buffer)[INET6_ADDRSTRLEN]) {
  if (inet_ntop(AF_INET6, address, buffer, sizeof(buffer)) == nullptr) return kErrorText;
  return buffer;
}

uint32_t BigEndianWord(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

bool IsUrlSafe(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == '-' || ch == '.' || ch == '/' || ch == '_' || ch == '~';
}

// U and e: the length is cut to the space left in input bytes; the encoding
// (at most three characters a byte) goes out in one write.
void PutEncoded(FormatSink* sink, const char* text, int64_t length, bool keepSafe, int assertLine) {
  if (length <= 0) return;
  const uint64_t space = sink->limit - sink->written;
  if (static_cast<uint64_t>(length) > space) length = static_cast<int64_t>(space);
  if (length == 0) return;
  if (length > INT32_MAX / 3) FatalAssert(kModule, assertLine);
  std::string encoded;
  encoded.reserve(static_cast<size_t>(length) * 3);
  for (int64_t i = 0; i < length; ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (keepSafe && IsUrlSafe(ch)) {
      encoded.push_back(static_cast<char>(ch));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHexDigits[ch >> 4]);
      encoded.push_back(kHexDigits[ch & 0xF]);
    }
  }
  sink->WriteNarrow(encoded.data(), static_cast<int64_t>(encoded.size()));
}

}  // namespace

bool FormatSink::ConvertSpecial(char letter, int32_t width, int32_t precision, uint32_t flags,
                                va_list* args) {
  switch (letter) {
    case 't':
    case 'z':
      PutInteger(va_arg(*args, uint64_t), 10, width, precision, flags);
      return true;
    case 'm': {
      // Exactly precision bytes, NULs included; without a precision the
      // length is unknown and nothing is written.
      const char* text = va_arg(*args, const char*);
      if (text != nullptr && precision >= 0) PutNarrow(text, precision, width, flags);
      return true;
    }
    case 'U':
    case 'e': {
      const char* text = va_arg(*args, const char*);
      int64_t length;
      if (text == nullptr) {
        // The stand-in is never read beyond its own end.
        text = kNullText;
        length = TextLength(text, precision);
      } else {
        length = precision < 0 ? TextLength(text, -1) : precision;
      }
      if (letter == 'U') {
        PutUrlEncoded(text, length);
      } else {
        PutPercentEncoded(text, length);
      }
      return true;
    }
    case 'f':
      PutDouble(va_arg(*args, double), width, precision, flags);
      return true;
    case 'H':
    case 'h': {
      const uint8_t* digest = va_arg(*args, const uint8_t*);
      if (digest == nullptr) return true;
      const uint32_t digitFlags = letter == 'H' ? flags | FormatFlag::UpperDigits : flags;
      for (int word = 0; word < 5; ++word) {
        PutInteger(BigEndianWord(digest + word * 4), 16, -1, 8, digitFlags);
      }
      return true;
    }
    case 'I':
      PutIPv4(va_arg(*args, uint32_t), width, precision, flags);
      return true;
    case 'V': {
      const uint8_t* address = va_arg(*args, const uint8_t*);
      if (address != nullptr) PutIPv6(address, width, precision, flags);
      return true;
    }
    case 'a':
    case 'A': {
      const NetAddress* address = va_arg(*args, const NetAddress*);
      if (address == nullptr) return true;
      if (letter == 'A') {
        flags |= FormatFlag::WithPort;
      } else {
        flags &= ~FormatFlag::WithPort;
      }
      PutSockAddr(address, width, precision, flags);
      return true;
    }
    case 'Y':
      PutBitRate(va_arg(*args, int64_t), width, precision, flags);
      return true;
    case 'Z':
      PutByteSize(va_arg(*args, int64_t), width, flags);
      return true;
    case 'O': {
      const StringSerializable* object = va_arg(*args, const StringSerializable*);
      if (object == nullptr) return true;
      const std::wstring text = object->ToWString();
      // No width: a text cut at the limit keeps its start instead of turning
      // into blanks.
      PutWide(text.data(), static_cast<int64_t>(text.size()), 0, 0);
      return true;
    }
    case 'B':
      FatalAssert(kModule, 691);
    case 'D':
      FatalAssert(kModule, 697);
    default:
      return false;
  }
}

void FormatSink::PutUrlEncoded(const char* text, int64_t length) {
  PutEncoded(this, text, length, true, 490);
}

void FormatSink::PutPercentEncoded(const char* text, int64_t length) {
  PutEncoded(this, text, length, false, 519);
}

void FormatSink::PutDouble(double value, int32_t width, int32_t precision, uint32_t flags) {
  const uint64_t start = written;
  const int32_t decimals = precision < 0 ? 6 : precision;
  // '#' and ':' would put "0x" or a point into the integer part and the
  // fraction digits: they are ignored here.
  flags &= ~(FormatFlag::AltForm | FormatFlag::FixedPoint);

  const bool negative = value < 0;
  const double magnitude = negative ? -value : value;
  // Magnitudes from 2^63 on, infinities and NaN have no 64-bit integer part:
  // they show the largest one and no fraction instead of an undefined
  // conversion.
  uint64_t whole = INT64_MAX;
  double fraction = 0;
  if (magnitude < 9223372036854775808.0) {
    whole = static_cast<uint64_t>(magnitude);
    // Exact: the bits of magnitude below its units.
    fraction = magnitude - static_cast<double>(whole);
  } else if (magnitude != magnitude) {
    whole = 0;
  }

  // Precision 0 drops the fraction without rounding.
  const int32_t digits = decimals < kMaxFractionDigits ? decimals : kMaxFractionDigits;
  char fractionDigits[kMaxFractionDigits];
  if (digits > 0 && FractionDigits(fraction, digits, fractionDigits)) {
    // Rounding carried into the integer part.
    ++whole;
  }

  uint32_t wholeFlags = flags | FormatFlag::Signed;
  if (negative && whole == 0) {
    // -0.5: the integer part 0 carries no sign of its own.
    WriteNarrow("-", 1);
    wholeFlags &= ~(FormatFlag::ForceSign | FormatFlag::SignSpace);
  }
  PutInteger(negative ? 0 - whole : whole, 10, -1, -1, wholeFlags);
  if (decimals > 0 || !(flags & FormatFlag::OmitEmptyFraction)) WriteNarrow(".", 1);
  WriteNarrow(fractionDigits, digits);
  if (decimals > digits) Pad('0', decimals - digits);
  PadFieldEnd(this, start, width);
}

void FormatSink::PutIPv4(uint32_t address, int32_t width, int32_t precision, uint32_t flags) {
  const uint64_t start = written;
  int32_t octetWidth = -1;
  int32_t fieldWidth = width;
  if (flags & FormatFlag::ZeroPad) {
    if ((flags & FormatFlag::LeftJustify) && width != 0) {
      octetWidth = 3;
    } else {
      octetWidth = width;
      fieldWidth = -1;
    }
  }
  for (int octet = 0; octet < 4; ++octet) {
    if (octet != 0) WriteNarrow(".", 1);
    PutInteger((address >> (24 - octet * 8)) & 0xFF, 10, octetWidth, precision, flags);
  }
  PadFieldEnd(this, start, fieldWidth);
}

void FormatSink::PutIPv6(const uint8_t* address, int32_t width, int32_t precision, uint32_t flags) {
  char buffer[INET6_ADDRSTRLEN];
  const char* text = IPv6Text(address, buffer);
  PutNarrow(text, TextLength(text, precision), width, flags);
}

void FormatSink::PutSockAddr(const NetAddress* address, int32_t width, int32_t precision,
                             uint32_t flags) {
  const uint64_t start = written;
  const bool withPort = (flags & FormatFlag::WithPort) != 0;
  flags &= ~FormatFlag::WithPort;
  const bool ipv4 = (address->family & 0xFF) == AF_INET ||
                    std::memcmp(address->address, kMappedPrefix, sizeof(kMappedPrefix)) == 0;
  if (ipv4) {
    uint32_t networkOrder;
    std::memcpy(&networkOrder, address->address + 12, sizeof(networkOrder));
    PutIPv4(ntohl(networkOrder), -1, precision, flags);
  } else {
    if (withPort) WriteNarrow("[", 1);
    char buffer[INET6_ADDRSTRLEN];
    const char* text = IPv6Text(address->address, buffer);
    PutNarrow(text, TextLength(text, precision), -1, flags);
    if (withPort) WriteNarrow("]", 1);
  }
  if (withPort) {
    WriteNarrow(":", 1);
    PutInteger(address->port, 10, -1, precision, flags);
  }
  PadFieldEnd(this, start, width);
}

void FormatSink::PutBitRate(int64_t bytes, int32_t width, int32_t precision, uint32_t flags) {
  const uint64_t start = written;
  const int64_t bits = static_cast<int64_t>(static_cast<uint64_t>(bytes) * 8);
  double shown;
  const wchar_t* unit;
  int32_t decimals;
  if (bits < 1048576LL) {
    shown = static_cast<double>(bits) / 1024.0;
    unit = L"Kb";
    decimals = 0;
  } else if (bits < 10485760LL) {
    shown = static_cast<double>(bits) / 1048576.0;
    unit = L"Mb";
    decimals = 1;
  } else if (bits < 1073741824LL) {
    shown = static_cast<double>(bits) / 1048576.0;
    unit = L"Mb";
    decimals = 0;
  } else if (bits < 10737418240LL) {
    shown = static_cast<double>(bits) / 1073741824.0;
    unit = L"Gb";
    decimals = 2;
  } else {
    shown = static_cast<double>(bits) / 1073741824.0;
    unit = L"Gb";
    decimals = 1;
  }
  if (precision >= 0) decimals = precision;
  PutDouble(shown, -1, decimals, flags | FormatFlag::OmitEmptyFraction);
  WriteNarrow(" ", 1);
  WriteWide(unit, 2);
  PadFieldEnd(this, start, width);
}

void FormatSink::PutByteSize(int64_t bytes, int32_t width, uint32_t flags) {
  const uint64_t start = written;
  // Hundredths of a byte, then hundredths of the unit.
  const int64_t hundredths = static_cast<int64_t>(static_cast<uint64_t>(bytes) * 100);
  int shift;
  int unitEntry;
  if (hundredths < 104857600LL) {
    shift = 10;
    unitEntry = 3;  // kB
  } else if (hundredths < 107374182400LL) {
    shift = 20;
    unitEntry = 4;  // MB
  } else if (hundredths < 109951162777600LL) {
    shift = 30;
    unitEntry = 2;  // GB
  } else if (hundredths < 112589990684262400LL) {
    shift = 40;
    unitEntry = 6;  // TB
  } else if (hundredths < (1LL << 62)) {
    shift = 50;
    unitEntry = 5;  // PB
  } else {
    shift = 60;
    unitEntry = 1;  // EB
  }
  const int64_t n = hundredths >> shift;

  const uint32_t numberFlags = (flags & ~FormatFlag::AltForm) | FormatFlag::Signed;
  const uint32_t fixed = numberFlags | FormatFlag::FixedPoint;
  if (!(flags & FormatFlag::AltForm) || n == 0) {
    PutInteger(static_cast<uint64_t>(n / 10), 10, -1, 1, fixed);
  } else if (n >= 10000) {
    PutInteger(static_cast<uint64_t>(n / 100), 10, -1, -1, numberFlags & ~FormatFlag::FixedPoint);
  } else if (n >= 1000) {
    PutInteger(static_cast<uint64_t>(n / 10), 10, -1, 1, fixed);
  } else {
    PutInteger(static_cast<uint64_t>(n), 10, -1, 2, fixed);
  }
  WriteNarrow(" ", 1);
  const std::wstring& unit = LocalizedStrings[unitEntry];
  WriteWide(unit.data(), static_cast<int64_t>(unit.size()));
  PadFieldEnd(this, start, width);
}
