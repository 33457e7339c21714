// Writes small ZIP archives byte by byte (stored, or raw deflate through
// zlib), with every field that a reader trusts open to falsification, so
// that tests can hand readers damaged archives of a known shape.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;  // UTF-8
  std::string data;  // the entry's real content
  bool deflate = false;
  uint16_t method = 0xFFFF;  // 0xFFFF: 8 when deflate, else 0
  // Values written in place of the true ones (both headers) when set.
  bool fakeCrc = false;
  uint32_t crc = 0;
  bool fakeUncompressed = false;
  uint32_t uncompressedSize = 0;
  bool fakeCompressed = false;
  uint32_t compressedSize = 0;
  std::string extra;  // extra field of both headers
  // The bytes stored as the entry's data; empty: computed from data.
  bool rawPayload = false;
  std::string payload;
};

class ZipBuilder {
 public:
  ZipBuilder& Add(const ZipEntry& entry) {
    entries_.push_back(entry);
    return *this;
  }
  ZipBuilder& Add(const std::string& name, const std::string& data, bool deflate = false) {
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.deflate = deflate;
    return Add(entry);
  }
  // Bytes put before the first local header (as a self-extractor's stub).
  ZipBuilder& Prefix(const std::string& bytes) {
    prefix_ = bytes;
    return *this;
  }

  std::string Build() {
    std::string out = prefix_;
    std::string central;
    localOffsets_.clear();
    for (const ZipEntry& e : entries_) {
      std::string payload = e.rawPayload ? e.payload : (e.deflate ? Deflate(e.data) : e.data);
      uint16_t method = e.method != 0xFFFF ? e.method : (e.deflate ? 8 : 0);
      uint32_t crc = e.fakeCrc ? e.crc : Crc(e.data);
      uint32_t usize =
          e.fakeUncompressed ? e.uncompressedSize : static_cast<uint32_t>(e.data.size());
      uint32_t csize = e.fakeCompressed ? e.compressedSize : static_cast<uint32_t>(payload.size());
      uint32_t offset = static_cast<uint32_t>(out.size());
      localOffsets_.push_back(out.size());

      Put32(out, 0x04034b50);
      Put16(out, 20);  // version needed
      Put16(out, 0);   // flags
      Put16(out, method);
      Put16(out, 0);       // time
      Put16(out, 0x5821);  // date
      Put32(out, crc);
      Put32(out, csize);
      Put32(out, usize);
      Put16(out, static_cast<uint16_t>(e.name.size()));
      Put16(out, static_cast<uint16_t>(e.extra.size()));
      out += e.name;
      out += e.extra;
      out += payload;

      Put32(central, 0x02014b50);
      Put16(central, 20);  // version made by
      Put16(central, 20);
      Put16(central, 0);
      Put16(central, method);
      Put16(central, 0);
      Put16(central, 0x5821);
      Put32(central, crc);
      Put32(central, csize);
      Put32(central, usize);
      Put16(central, static_cast<uint16_t>(e.name.size()));
      Put16(central, static_cast<uint16_t>(e.extra.size()));
      Put16(central, 0);  // comment length
      Put16(central, 0);  // disk
      Put16(central, 0);  // internal attributes
      Put32(central, 0);  // external attributes
      Put32(central, offset - static_cast<uint32_t>(prefix_.size()));
      central += e.name;
      central += e.extra;
    }
    centralOffset_ = out.size();
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put16(out, static_cast<uint16_t>(entries_.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, static_cast<uint32_t>(centralOffset_ - prefix_.size()));
    Put16(out, 0);  // comment length
    return out;
  }

  // Where the last Build put each local header and the central directory.
  const std::vector<size_t>& localOffsets() const { return localOffsets_; }
  size_t centralOffset() const { return centralOffset_; }

  static std::string Deflate(const std::string& data) {
    z_stream z = {};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

  static uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  }

  static void Put16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
  }
  static void Put32(std::string& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
  }

 private:
  std::string prefix_;
  std::vector<ZipEntry> entries_;
  std::vector<size_t> localOffsets_;
  size_t centralOffset_ = 0;
};
