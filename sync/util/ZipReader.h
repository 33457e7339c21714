// Reads entries of a ZIP archive held in memory by a DataContainer, through
// minizip. The entry names are listed once, when the archive is opened; an
// entry is read whole by its name, matched regardless of ASCII case.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sync/util/ByteVector.h"
#include "sync/util/DataContainer.h"
#include "sync/util/MemStream.h"
#include "unzip.h"

enum class ZipError : uint32_t {
  Ok = 0,
  NotFound = 1,           // no archive open, name refused, or no such entry
  EmptyRead = 2,          // the entry's data could not be read whole
  EntryUnreadable = 3,    // its information is unusable, or it did not open
  ArchiveUnreadable = 4,  // minizip could not open the archive
};

class ZipReader {
 public:
  ZipReader();
  ~ZipReader();

  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive in container's bytes and lists its entry names; the
  // reader keeps the container alive. A container whose Error is not 0 is
  // not opened, and its error becomes the reader's.
  void Open(std::shared_ptr<DataContainer> container);

  // Reads the entry called name (one leading '/' ignored) into out. Reads
  // through one reader are serialised: minizip has one current entry.
  bool ReadFile(const std::wstring& name, ByteVector& out);

  // A ZipError value, or after a failed Open the container's error.
  uint32_t Error() const { return error_; }

  // The entry names in central-directory order, filled by Open.
  std::vector<std::wstring> names;

 private:
  void CloseArchive();

  std::shared_ptr<DataContainer> container_;
  unzFile archive_ = nullptr;
  MemStream stream_ = {};
  uint32_t error_ = 0;
  CRITICAL_SECTION lock_;
};
