// A byte buffer whose growth does not zero the new bytes; its text form is a
// hexadecimal dump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sync/util/StringSerializable.h"
#include "sync/util/default_init_allocator.h"

class ByteVector : public std::vector<uint8_t, default_init_allocator<uint8_t>>,
                   public StringSerializable {
 public:
  using std::vector<uint8_t, default_init_allocator<uint8_t>>::vector;
  ~ByteVector() override = default;

  // Two upper-case hexadecimal digits per byte, high nibble first.
  std::wstring ToWString() const override;
  std::string ToString() const override;
};
