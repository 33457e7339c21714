/*
 * Turns the marker of a sync root into a FolderTypeInfo: it opens a source, reads its bytes and
 * parses them as bencoded data. OpenFolderTypeSource hides from the later steps whether the record
 * lies in a file or a stream. A step that fails ends the call with false before info is touched.
 */
#include "shellext/common/FolderTypeInfo.h"

#include <memory>

#include "shellext/common/MarkerReader.h"
#include "sync/fs/util/Handle.h"
#include "sync/fs/util/PathVector.h"
#include "sync/util/BencParser.h"
#include "sync/util/BencodedDict.h"

namespace {

// The first of the record's three sources that opens, or null.
std::unique_ptr<SyncHandle> OpenFolderTypeSource(const std::wstring& root) {
  std::unique_ptr<SyncHandle> source(new FileHandle(root + L"\\.sync\\FolderType"));
  if (source->Open(OpenMode::Read)) return source;
  source.reset(new StreamHandle(PathVector(root + L"\\.sync\\ID\\com.talvero.Vove")));
  if (source->Open(OpenMode::Read)) return source;
  source.reset(new StreamHandle(PathVector(root + L"\\.sync\\ID\\_TYPE")));
  if (source->Open(OpenMode::Read)) return source;
  return nullptr;
}

// Accepts null, so the result of Find can be passed unchecked.
bool IsInteger(const BencodedDict* value) {
  return value && (value->kind() == BencKind::Int32 || value->kind() == BencKind::Int64);
}

}  // namespace

bool ReadFolderType(std::wstring root, FolderTypeInfo& info) {
  // An empty root would name "\.sync\FolderType" of the current drive.
  if (root.empty()) return false;
  std::unique_ptr<SyncHandle> source = OpenFolderTypeSource(root);
  if (!source) return false;
  ByteVector bytes;
  bool read = ReadMarker(*source, bytes);
  source.reset();
  if (!read) return false;

  // The parser gets bare pointers into bytes, so bytes must stay alive and unchanged while it
  // runs.
  char* start = reinterpret_cast<char*>(bytes.data());
  BencParser parser(start, start + bytes.size());
  BencodedDict record;
  if (!record.Parse(&parser)) return false;

  // A record written for another brand of the engine is not ours to show.
  const BencodedDict* branding = record.Find("branding");
  // A record without branding, or with one that is not an integer, passes this test.
  if (IsInteger(branding) && static_cast<uint32_t>(branding->payload()) != 0) return false;

  info.type = record.GetInt("type");
  info.mode = record.GetInt("mode") != 0;
  info.disableRemoveFromAllDevices = record.GetInt("disable_remove_from_all_devices") != 0;
  const BencodedDict* owner = record.Find("owner");
  // An owner that is missing or not a string clears the name that info held before.
  info.owner = owner && owner->kind() == BencKind::String ? owner->GetText() : std::wstring();
  return true;
}
