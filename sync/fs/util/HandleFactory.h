// Makes a handle object of a given kind.
#pragma once

#include <memory>
#include <string>

#include "sync/fs/util/HandleKind.h"
#include "sync/fs/util/SyncHandle.h"

// A new, closed handle of path: HandleKind::File and HandleKind::OtherFile
// make a FileHandle, Folder a FolderHandle, Symlink a SymlinkHandle (empty
// link target), Stream a StreamHandle of PathVector(path) (the path of a
// file, '\' and the stream name). Any other kind is a programming error
// and fires the fatal assertion.
std::shared_ptr<SyncHandle> CreateHandle(const std::wstring& path, HandleKind kind);
