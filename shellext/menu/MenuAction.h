// The command code sent to the desktop application under "action".
#pragma once

#include <cstdint>

enum class MenuAction : int32_t {
  SyncToThisDevice = 3,
  CancelReceiving = 4,
  RemoveFromThisDevice = 5,
  RemoveFromAllDevices = 6,
  Share = 7,
};
