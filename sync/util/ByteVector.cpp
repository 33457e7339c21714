/*
 * Both text forms share one template, which sizes the result first and then writes each digit pair
 * in place.
 */
#include "sync/util/ByteVector.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

template <typename Text>
Text HexDump(const ByteVector& bytes) {
  Text text(bytes.size() * 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Byte 0x3F at i = 1 puts '3' at index 2 and 'F' at index 3.
    text[2 * i] = kHexDigits[bytes[i] >> 4];
    text[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

std::wstring ByteVector::ToWString() const { return HexDump<std::wstring>(*this); }

std::string ByteVector::ToString() const { return HexDump<std::string>(*this); }
