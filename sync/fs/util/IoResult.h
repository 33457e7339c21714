// Out-record of the handle operations that report an error beside a count.
#pragma once

#include <cstdint>

struct IoResult {
  int32_t error = 0;   // Win32 error code, 0 for none
  uint32_t count = 0;  // bytes transferred
};
