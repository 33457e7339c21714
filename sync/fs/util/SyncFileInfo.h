// The identity of a file on its volume.
#pragma once

#include <cstdint>
#include <string>

#include "sync/util/StringSerializable.h"

struct SyncFileInfo {
  // The file index as its two 32-bit halves; text "high:low" in decimal.
  class FileID : public StringSerializable {
   public:
    FileID() = default;
    FileID(uint64_t high, uint64_t low) : high(high), low(low) {}

    std::wstring ToWString() const override;
    std::string ToString() const override;

    uint64_t high = 0;
    uint64_t low = 0;
  };
};
