// One named data stream of a file.
#pragma once

#include <cstdint>
#include <string>

struct StreamInfo {
  std::wstring name;  // bare name: no leading colon, no ":$DATA"
  uint64_t size = 0;  // length in bytes
};
