// A socket address as the formatter's a and A conversions print it.
#pragma once

#include <cstdint>

struct NetAddress {
  // 2 is IPv4, any other value IPv6; only the low 8 bits are examined.
  uint32_t family;
  // Network order: the IPv6 address, or the IPv4 address in the last four
  // bytes.
  uint8_t address[16];
  uint16_t port;  // host order
};
