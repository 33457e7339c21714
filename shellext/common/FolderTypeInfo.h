// The folder-type record of a sync root: what the sync engine says about the
// folder (access type, selective sync, owner). Read from the root's markers
// afresh at every call; nothing is cached.
#pragma once

#include <cstdint>
#include <string>

// Values of FolderTypeInfo::type; no other value has a meaning.
constexpr int32_t kFolderTypeReadOnly = 1;
constexpr int32_t kFolderTypeReadWrite = 2;

struct FolderTypeInfo {
  int32_t type = 0;   // kFolderTypeReadOnly or kFolderTypeReadWrite
  bool mode = false;  // selective-sync folder
  bool disableRemoveFromAllDevices = false;
  std::wstring owner;  // user name of the folder's owner
};

// Reads the record of the sync root: root + "\.sync\FolderType", else the
// stream "com.talvero.Vove" of root + "\.sync\ID", else its stream "_TYPE".
// The first source that opens decides alone, even when it is empty or
// damaged. True when a record was read and accepted (a record with a non-zero
// integer "branding" is not); info is written only then. An empty root, and a
// source larger than kMaxMarkerSize, give no record.
bool ReadFolderType(std::wstring root, FolderTypeInfo& info);
