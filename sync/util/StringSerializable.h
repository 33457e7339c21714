// Interface of objects that have a text form (file identities, byte buffers);
// the formatter's O conversion prints any implementation.
#pragma once

#include <string>

class StringSerializable {
 public:
  virtual ~StringSerializable() = default;
  virtual std::wstring ToWString() const = 0;
  virtual std::string ToString() const = 0;
};
