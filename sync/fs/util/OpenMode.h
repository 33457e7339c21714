// The rows of the open table behind every handle's Open.
#pragma once

#include <cstdint>

// Every row opens with all three share flags and FILE_ATTRIBUTE_NORMAL.
enum class OpenMode : int32_t {
  Read = 0,               // GENERIC_READ, OPEN_EXISTING
  ReadWrite = 1,          // read and write, OPEN_ALWAYS
  CreateAlways = 2,       // read and write, CREATE_ALWAYS
  QueryOnly = 3,          // no data access, OPEN_EXISTING, backup semantics
  Append = 4,             // append-only writes, OPEN_ALWAYS
  ReadWriteExisting = 5,  // read and write, OPEN_EXISTING, backup semantics
  CreateNew = 6,          // read and write, CREATE_NEW
};

constexpr int32_t kOpenModeCount = 7;

// Modes 1, 2, 4, 5 and 6; false for values outside the table.
bool IsWritableMode(OpenMode mode);
bool IsWritableMode(int32_t mode);
