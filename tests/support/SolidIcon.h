// The bytes of an icon file of one colour (32 x 32, 32-bit with alpha), to
// put beside a DLL in place of one of its icons.
#pragma once

#include <cstdint>
#include <string>

// ARGB argb everywhere; the AND mask shows every pixel.
inline std::string SolidIcon(uint32_t argb) {
  std::string bytes;
  auto put16 = [&bytes](uint32_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const uint32_t pixelBytes = 32 * 32 * 4;
  const uint32_t maskBytes = 32 * 4;
  // ICONDIR: reserved, type 1 (icon), one image.
  for (uint32_t v : {0u, 1u, 1u}) put16(v);
  // ICONDIRENTRY: 32 x 32, no palette, reserved; planes, bits, size, offset.
  bytes.append("\x20\x20\x00\x00", 4);
  put16(1);
  put16(32);
  put32(40 + pixelBytes + maskBytes);
  put32(22);
  // BITMAPINFOHEADER: the height counts the colour rows and the mask's.
  for (uint32_t v : {40u, 32u, 64u}) put32(v);
  put16(1);
  put16(32);
  for (int i = 0; i < 6; ++i) put32(0);
  for (uint32_t i = 0; i < 32 * 32; ++i) put32(argb);  // BGRA, bottom-up
  bytes.append(maskBytes, '\0');
  return bytes;
}
