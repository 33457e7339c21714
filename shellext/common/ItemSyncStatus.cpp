/*
 * Fills an ItemSyncStatus from the first of three named streams that opens. The first two hold a
 * bencoded dictionary, which ReadStatusRecord parses; the last holds a plain binary number.
 * Progress from either form passes through ClampProgress, and what cannot be read keeps its
 * default.
 */
#include "shellext/common/ItemSyncStatus.h"

#include "shellext/common/MarkerReader.h"
#include "sync/fs/util/Handle.h"
#include "sync/fs/util/PathVector.h"
#include "sync/util/BencParser.h"
#include "sync/util/BencodedDict.h"

int32_t ClampProgress(uint32_t raw) {
  // Tested before the rounding: 0xFFFFFFFF is a multiple of 5, so it would pass through unchanged
  // and be capped at 100. Other values round down, 47 / 5 * 5 giving 45.
  if (raw == 0xFFFFFFFFu) return -1;
  uint32_t rounded = raw / 5 * 5;
  // Compared unsigned: no stored value may come out negative.
  return rounded > 100 ? 100 : static_cast<int32_t>(rounded);
}

namespace {

// The status dictionary of one opened stream.
void ReadStatusRecord(SyncHandle& stream, ItemSyncStatus& status) {
  ByteVector bytes;
  if (!ReadMarker(stream, bytes) || bytes.empty()) return;
  char* start = reinterpret_cast<char*>(bytes.data());
  BencParser parser(start, start + bytes.size());
  BencodedDict record;
  if (!record.Parse(&parser) || record.kind() != BencKind::Dictionary) return;
  // Each key is looked up before its value is taken, so a missing one leaves the default.
  if (record.Find("qms_status")) {
    status.progress = ClampProgress(static_cast<uint32_t>(record.GetStatus()));
  }
  if (record.Find("qms_type")) status.isFolder = record.GetInt("qms_type") == 2;
}

}  // namespace

ItemSyncStatus ReadItemSyncStatus(std::wstring path) {
  ItemSyncStatus status;
  StreamHandle stream(PathVector(path + L"\\com.talvero.Vove"));
  if (stream.Open(OpenMode::Read)) {
    ReadStatusRecord(stream, status);
    return status;
  }
  StreamHandle older(PathVector(path + L"\\com.quillmarch.sync"));
  if (older.Open(OpenMode::Read)) {
    ReadStatusRecord(older, status);
    return status;
  }
  StreamHandle raw(PathVector(path + L"\\QMSDOWN"));
  if (raw.Open(OpenMode::Read)) {
    uint8_t bytes[8] = {};
    // A shorter stream leaves progress at -1.
    if (raw.Read(bytes, sizeof(bytes)) == sizeof(bytes)) {
      // Little-endian; only the low 32 bits carry the progress.
      uint32_t low =
          bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
      status.progress = ClampProgress(low);
    }
  }
  return status;
}
