/*
 * Serves minizip's file calls from a block in memory. The record passed as the file name comes
 * back from Open as the stream, and Read, Tell, Seek and TestError cast it back. Open sets no
 * field, so the caller fills in the record beforehand and keeps it and its block alive while
 * minizip uses them.
 */
#include "sync/util/MemStream.h"

#include <cstring>

zlib_filefunc64_def MemStream::Functions() {
  zlib_filefunc64_def functions;
  functions.zopen64_file = &MemStream::Open;
  functions.zread_file = &MemStream::Read;
  functions.zwrite_file = &MemStream::Write;
  functions.ztell64_file = &MemStream::Tell;
  functions.zseek64_file = &MemStream::Seek;
  functions.zclose_file = &MemStream::Close;
  functions.zerror_file = &MemStream::TestError;
  functions.opaque = nullptr;
  return functions;
}

voidpf MemStream::Open(voidpf, const void* fileName, int) { return const_cast<void*>(fileName); }

uLong MemStream::Read(voidpf, voidpf stream, void* buffer, uLong count) {
  MemStream* s = static_cast<MemStream*>(stream);
  const uint8_t* end = s->base + s->size;
  uint64_t left = s->position < end ? static_cast<uint64_t>(end - s->position) : 0;
  // With 10 bytes left and a count of 16, 10 are copied; the next call returns 0.
  uLong copied = left < count ? static_cast<uLong>(left) : count;
  if (copied == 0) {
    // Running out of data is no error, so TestError then reports 0.
    s->status = 0;
    return 0;
  }
  std::memcpy(buffer, s->position, copied);
  s->position += copied;
  return copied;
}

uLong MemStream::Write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T MemStream::Tell(voidpf, voidpf stream) { return static_cast<MemStream*>(stream)->size; }

long MemStream::Seek(voidpf, voidpf stream, ZPOS64_T offset, int) {
  MemStream* s = static_cast<MemStream*>(stream);
  // The offset comes from the archive's own fields: compared, never added,
  // when it lies past the end (in the 32-bit build the sum would wrap to an
  // address before the block).
  s->position = offset < s->size ? s->base + offset : s->base + s->size;
  return 0;
}

// Frees nothing: the record and its block stay with the caller.
int MemStream::Close(voidpf, voidpf) { return 0; }

int MemStream::TestError(voidpf, voidpf stream) {
  return static_cast<int>(static_cast<MemStream*>(stream)->status);
}
