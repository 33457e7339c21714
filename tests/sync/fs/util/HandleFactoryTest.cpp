/*
 * Checks which handle class the factory makes for a kind and the state the new handle starts in.
 * The paths are plain text that is never opened, so nothing on disk matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "sync/fs/util/Handle.h"

namespace {

TEST(CreateHandleTest, MakesTheClassOfEachKindClosed) {
  struct Case {
    HandleKind kind;
    HandleKind reported;
    // Compares the exact dynamic type; a dynamic_cast would also accept a class derived from the
    // expected one. The lambdas capture nothing and so convert to this plain function pointer.
    bool (*isClass)(const SyncHandle*);
  };
  const Case cases[] = {
      {HandleKind::File, HandleKind::File,
       [](const SyncHandle* h) { return typeid(*h) == typeid(FileHandle); }},
      {HandleKind::OtherFile, HandleKind::File,
       [](const SyncHandle* h) { return typeid(*h) == typeid(FileHandle); }},
      {HandleKind::Folder, HandleKind::Folder,
       [](const SyncHandle* h) { return typeid(*h) == typeid(FolderHandle); }},
      {HandleKind::Symlink, HandleKind::Symlink,
       [](const SyncHandle* h) { return typeid(*h) == typeid(SymlinkHandle); }},
      {HandleKind::Stream, HandleKind::Stream,
       [](const SyncHandle* h) { return typeid(*h) == typeid(StreamHandle); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    std::shared_ptr<SyncHandle> handle = CreateHandle(L"C:\\dir\\item", c.kind);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(c.isClass(handle.get()));
    EXPECT_EQ(handle->GetKind(), c.reported);
    EXPECT_EQ(handle->path, L"C:\\dir\\item");
    EXPECT_FALSE(handle->IsOpen());
    // IsWritableMode(-1) is false, so a handle not yet opened does not count as writable.
    EXPECT_EQ(handle->mode, -1);
    EXPECT_EQ(handle->lastError, 0u);
    EXPECT_TRUE(handle->noAccounting);
    EXPECT_EQ(handle->lock, nullptr);
  }
}

TEST(CreateHandleTest, StreamKindSplitsTheStreamNameOff) {
  for (const wchar_t* path : {L"C:\\dir\\file.txt\\info", L"C:/dir/file.txt/info"}) {
    SCOPED_TRACE(path);
    std::shared_ptr<SyncHandle> handle = CreateHandle(path, HandleKind::Stream);
    StreamHandle* stream = dynamic_cast<StreamHandle*>(handle.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->streamName, L"info");
    // "C:\dir\file.txt" fills indexes 0 to 14, so index 15 is the last separator. Only that one
    // becomes a colon, giving C:\dir\file.txt:info, and the slash form keeps its other slashes.
    EXPECT_EQ(stream->GetStreamPath(), std::wstring(path).replace(15, 1, L":"));
  }
}

TEST(CreateHandleTest, SymlinkStartsWithoutTarget) {
  std::shared_ptr<SyncHandle> handle = CreateHandle(L"C:\\link", HandleKind::Symlink);
  EXPECT_TRUE(static_cast<SymlinkHandle*>(handle.get())->linkTarget.empty());
}

TEST(CreateHandleDeathTest, UnknownKindIsAProgrammingError) {
  for (int kind : {0, 6, -1}) {
    SCOPED_TRACE(kind);
    // The statement runs in a child process, so the loop survives each death. The expected text is
    // a regular expression, in which a dot matches whichever character stands there.
    EXPECT_DEATH(CreateHandle(L"C:\\x", static_cast<HandleKind>(kind)),
                 "assert failed sync.fs.util.Handle:47 .34013186.");
  }
}

}  // namespace
