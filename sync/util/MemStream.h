// The in-memory "file" that minizip reads an archive from: the archive is
// read in place, nothing is copied but the bytes minizip asks for.
#pragma once

#include <cstdint>

#include "ioapi.h"

struct MemStream {
  const uint8_t* base;
  uint64_t size;
  // Never beyond base + size: a seek past the end stops there, which reads
  // the same (nothing left) without forming a pointer outside the block.
  const uint8_t* position;
  uint32_t status;

  // minizip's 64-bit callback table over these records, with a null opaque
  // pointer. The "file name" given to minizip's open is the record itself.
  static zlib_filefunc64_def Functions();

  static voidpf ZCALLBACK Open(voidpf opaque, const void* fileName, int mode);
  static uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* buffer, uLong count);
  static uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buffer, uLong count);
  // The archive length, wherever the position is: minizip asks only right
  // after seeking to the end.
  static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream);
  // Moves to base + offset whatever the origin.
  static long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int ZCALLBACK Close(voidpf opaque, voidpf stream);
  static int ZCALLBACK TestError(voidpf opaque, voidpf stream);
};
