/*
 * Turns a kind into the matching concrete handle and returns it through the shared base class, so
 * callers need not name the class.
 */
#include "sync/fs/util/HandleFactory.h"

#include "sync/core/StdAfx.h"
#include "sync/fs/util/FileHandle.h"
#include "sync/fs/util/FolderHandle.h"
#include "sync/fs/util/PathVector.h"
#include "sync/fs/util/StreamHandle.h"
#include "sync/fs/util/SymlinkHandle.h"

std::shared_ptr<SyncHandle> CreateHandle(const std::wstring& path, HandleKind kind) {
  switch (kind) {
    case HandleKind::File:
    case HandleKind::OtherFile:
      return std::make_shared<FileHandle>(path);
    case HandleKind::Folder:
      return std::make_shared<FolderHandle>(path);
    case HandleKind::Symlink:
      return std::make_shared<SymlinkHandle>(path);
    case HandleKind::Stream:
      // The last component becomes the stream name: C:\a.txt\s gives file C:\a.txt and stream s.
      return std::make_shared<StreamHandle>(PathVector(path));
  }
  FatalAssert("sync\\fs\\util\\Handle", 47);
}
