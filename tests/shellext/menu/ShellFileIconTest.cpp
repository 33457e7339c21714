#include "shellext/menu/ShellFileIcon.h"

#include <gtest/gtest.h>
#include <shobjidl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shellext/common/ClassFactory.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/GdiplusSession.h"
#include "shellext/menu/IconCache.h"
#include "shellext/menu/PlaceholderIcon.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/DeletedLock.h"
#include "tests/support/IconPixels.h"

using namespace iconpixels;

namespace {

size_t CacheSize() {
  ScopedLock lock(&IconCacheLock);
  return IconCache::Size();
}

bool Cached(const std::wstring& key) {
  ScopedLock lock(&IconCacheLock);
  return IconCache::Find(key) != nullptr;
}

// One icon object as Explorer gets it: through the class factory, asked for
// IExtractIconW, then for IPersistFile.
struct IconObject {
  IconObject() {
    ClassFactory<ShellFileIcon> factory;
    void* object = nullptr;
    created = factory.CreateInstance(nullptr, IID_IExtractIconW, &object);
    extract = static_cast<IExtractIconW*>(object);
    if (extract) extract->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  }
  ~IconObject() {
    if (persist) persist->Release();
    if (extract) extract->Release();
  }
  IconObject(const IconObject&) = delete;
  IconObject& operator=(const IconObject&) = delete;

  HRESULT created = E_FAIL;
  IExtractIconW* extract = nullptr;
  IPersistFile* persist = nullptr;
};

constexpr UINT Sizes(UINT large, UINT small) { return large | (small << 16); }

class ShellFileIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    liveBefore_ = LiveObjectCount;
    usersBefore_ = GdiplusUserCount;
    root_ = scratch_ / L"Sync";
    ASSERT_TRUE(WriteSyncRoot(root_, false));
    placeholder_ = root_ + L"\\report.docx.tvls";
    ASSERT_TRUE(WritePlaceholder(placeholder_, 45));
  }
  void TearDown() override {
    EXPECT_EQ(LiveObjectCount, liveBefore_);
    EXPECT_EQ(GdiplusUserCount, usersBefore_);
    ScopedLock lock(&IconCacheLock);
    IconCache::Clear();
  }

  int32_t liveBefore_ = 0;
  int32_t usersBefore_ = 0;
  ScratchFolder scratch_;
  std::wstring root_, placeholder_;
};

// IUnknown is always answered with the IExtractIconW pointer.
TEST_F(ShellFileIconTest, IdentityAndInterfaces) {
  IconObject icon;
  ASSERT_EQ(icon.created, S_OK);
  ASSERT_NE(icon.persist, nullptr);
  auto* object = static_cast<ShellFileIcon*>(icon.extract);
  EXPECT_EQ(object->refCount, 2);
  EXPECT_EQ(GdiplusUserCount, usersBefore_ + 1);
  EXPECT_EQ(LiveObjectCount, liveBefore_ + 1);

  void* unknown = nullptr;
  void* extract = nullptr;
  ASSERT_EQ(icon.persist->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(icon.persist->QueryInterface(IID_IExtractIconW, &extract), S_OK);
  EXPECT_EQ(unknown, static_cast<void*>(icon.extract));
  EXPECT_EQ(extract, static_cast<void*>(icon.extract));
  EXPECT_NE(static_cast<void*>(icon.persist), static_cast<void*>(icon.extract));
  EXPECT_EQ(static_cast<void*>(icon.persist), static_cast<IPersistFile*>(object));
  EXPECT_EQ(object->refCount, 4);
  static_cast<IUnknown*>(unknown)->Release();
  static_cast<IUnknown*>(extract)->Release();

  for (REFIID other : {IID_IPersist, IID_IContextMenu, IID_IClassFactory}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(icon.extract->QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(icon.extract->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(object->refCount, 2);
}

// A factory asked for an interface the object lacks destroys it again,
// with its use of GDI+ and its live count.
TEST_F(ShellFileIconTest, FactoryUndoesAnObjectThatOffersNoSuchInterface) {
  ClassFactory<ShellFileIcon> factory;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory.CreateInstance(nullptr, IID_IPersist, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  IconObject outer;
  EXPECT_EQ(factory.CreateInstance(outer.extract, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(GdiplusUserCount, usersBefore_ + 1);  // outer's alone
}

TEST_F(ShellFileIconTest, UnofferedMethodsTouchNothing) {
  IconObject icon;
  CLSID classId = IID_IUnknown;
  LPOLESTR current = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(icon.persist->GetClassID(&classId), E_NOTIMPL);
  EXPECT_TRUE(IsEqualGUID(classId, IID_IUnknown));
  EXPECT_EQ(icon.persist->IsDirty(), E_NOTIMPL);
  EXPECT_EQ(icon.persist->Save(L"x", TRUE), E_NOTIMPL);
  EXPECT_EQ(icon.persist->SaveCompleted(L"x"), E_NOTIMPL);
  EXPECT_EQ(icon.persist->GetCurFile(&current), E_NOTIMPL);
  EXPECT_EQ(current, reinterpret_cast<LPOLESTR>(1));
}

TEST_F(ShellFileIconTest, IconLocationIsNoFileAndNotCached) {
  IconObject icon;
  wchar_t file[8] = L"keep";
  int index = 7;
  UINT flags = 0;
  for (UINT uFlags : {0u, static_cast<UINT>(GIL_FORSHELL | GIL_OPENICON)}) {
    EXPECT_EQ(icon.extract->GetIconLocation(uFlags, file, 8, &index, &flags), S_OK);
    EXPECT_EQ(flags, 0x18u);
    EXPECT_EQ(flags, static_cast<UINT>(GIL_NOTFILENAME | GIL_DONTCACHE));
    EXPECT_STREQ(file, L"keep");
    EXPECT_EQ(index, 7);
  }
  EXPECT_EQ(icon.extract->GetIconLocation(0, file, 8, &index, nullptr), E_POINTER);
}

// Only ".tvls" names are composed; anything else, and no name yet, is left
// to the shell with the outputs untouched.
TEST_F(ShellFileIconTest, ExtractComposesPlaceholdersOnly) {
  const std::wstring upper = root_ + L"\\Report.DOCX.TVLS";
  ASSERT_TRUE(WritePlaceholder(upper, 45));
  const struct {
    const wchar_t* name;  // null: no Load
    HRESULT result;
  } cases[] = {
      {nullptr, E_NOTIMPL},         {L"report.tvls.txt", E_NOTIMPL}, {L"report.docx", E_NOTIMPL},
      {L"report.tvlsx", E_NOTIMPL}, {upper.c_str(), S_OK},           {placeholder_.c_str(), S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : L"(no Load)");
    IconObject icon;
    if (c.name) {
      ASSERT_EQ(icon.persist->Load(c.name, STGM_READ), S_OK);
    }
    HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(2);
    EXPECT_EQ(icon.extract->Extract(L"ignored", 3, &large, &small, Sizes(32, 16)), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(Read(large).width, 256u);
      EXPECT_EQ(Read(small).width, static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)));
      DestroyIcon(large);
      DestroyIcon(small);
    } else {
      EXPECT_EQ(large, reinterpret_cast<HICON>(1));
      EXPECT_EQ(small, reinterpret_cast<HICON>(2));
    }
  }
}

// Equal size words: one small composition; the small output is a separate
// icon with the same pixels. Different words: a large and a small one.
TEST_F(ShellFileIconTest, ExtractSizesFromTheSizeWords) {
  IconObject icon;
  ASSERT_EQ(icon.persist->Load(placeholder_.c_str(), 0), S_OK);
  HICON large = nullptr, small = nullptr;
  ASSERT_EQ(icon.extract->Extract(nullptr, 0, &large, &small, Sizes(16, 16)), S_OK);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(large, small);
  const Pixels pixels = Read(large);
  EXPECT_EQ(pixels.width, static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)));
  EXPECT_TRUE(DestroyIcon(large));
  EXPECT_EQ(Read(small), pixels);  // still there after the other one went
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(Cached(L".docxL"));
  EXPECT_EQ(CacheSize(), 2u);  // ".docxS" and "45S"

  ASSERT_EQ(icon.extract->Extract(nullptr, 0, &large, &small, Sizes(32, 16)), S_OK);
  EXPECT_EQ(Read(large).width, 256u);
  EXPECT_EQ(Read(small), pixels);
  DestroyIcon(large);
  DestroyIcon(small);
  EXPECT_TRUE(Cached(L".docxL"));
  EXPECT_TRUE(Cached(L"45L"));
}

// A placeholder with no transfer gets the state of its folder in both
// sizes of one Extract: the empty circle, or none in a selective folder.
TEST_F(ShellFileIconTest, IdlePlaceholderShowsItsFolderInBothSizes) {
  const std::wstring selective = scratch_ / L"Selective";
  ASSERT_TRUE(WriteSyncRoot(selective, true));
  for (bool isSelective : {false, true}) {
    SCOPED_TRACE(isSelective);
    const std::wstring path = (isSelective ? selective : root_) + L"\\idle.docx.tvls";
    ASSERT_TRUE(WritePlaceholder(path, -1));
    IconObject icon;
    ASSERT_EQ(icon.persist->Load(path.c_str(), 0), S_OK);
    HICON large = nullptr, small = nullptr;
    ASSERT_EQ(icon.extract->Extract(nullptr, 0, &large, &small, Sizes(32, 16)), S_OK);
    EXPECT_EQ(Read(large).width, 256u);
    EXPECT_EQ(Read(small).width, static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)));
    DestroyIcon(large);
    DestroyIcon(small);
    EXPECT_EQ(Cached(L"0L"), !isSelective);
    EXPECT_EQ(Cached(L"0S"), !isSelective);
    EXPECT_EQ(CacheSize(), isSelective ? 2u : 4u);
  }
}

// A null output asks for no icon: only the other is composed; asking for
// none is an invalid call.
TEST_F(ShellFileIconTest, NullOutputIsNotComposed) {
  IconObject icon;
  ASSERT_EQ(icon.persist->Load(placeholder_.c_str(), 0), S_OK);
  EXPECT_EQ(icon.extract->Extract(nullptr, 0, nullptr, nullptr, Sizes(32, 16)), E_INVALIDARG);
  EXPECT_EQ(CacheSize(), 0u);

  HICON only = nullptr;
  ASSERT_EQ(icon.extract->Extract(nullptr, 0, nullptr, &only, Sizes(32, 16)), S_OK);
  EXPECT_EQ(Read(only).width, static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)));
  DestroyIcon(only);
  EXPECT_FALSE(Cached(L".docxL"));

  ASSERT_EQ(icon.extract->Extract(nullptr, 0, &only, nullptr, Sizes(16, 16)), S_OK);
  EXPECT_EQ(Read(only).width, static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)));
  DestroyIcon(only);
  EXPECT_FALSE(Cached(L".docxL"));

  ASSERT_EQ(icon.extract->Extract(nullptr, 0, &only, nullptr, Sizes(32, 16)), S_OK);
  EXPECT_EQ(Read(only).width, 256u);
  DestroyIcon(only);
  EXPECT_TRUE(Cached(L".docxL"));
}

// The whole name is kept: cut at 259 characters, this one would lose its
// ".tvls" and read another file's status.
TEST_F(ShellFileIconTest, LoadKeepsTheWholeName) {
  // Folders and file through the long-path form, which the short one
  // cannot reach past MAX_PATH.
  std::wstring folder = L"\\\\?\\" + root_;
  while (folder.size() < 280) {
    folder += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  }
  const std::wstring name = folder + L"\\report.docx.tvls";
  ASSERT_GT(name.size(), 300u);
  for (const std::wstring& target : {name, name + L":com.talvero.Vove"}) {
    const std::string bytes = target == name ? std::string() : StatusRecord(45, false);
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  IconObject icon;
  ASSERT_EQ(icon.persist->Load(name.c_str(), 0), S_OK);
  EXPECT_EQ(static_cast<ShellFileIcon*>(icon.extract)->fileName, name);
  HICON large = nullptr, small = nullptr;
  ASSERT_EQ(icon.extract->Extract(nullptr, 0, &large, &small, Sizes(32, 16)), S_OK);
  // The status is this file's own: 45 percent reaches past the right.
  const Pixels pixels = Read(large);
  ASSERT_EQ(pixels.width, 256u);
  const Spot right = OnPath(kGeometry[3], 0);
  EXPECT_EQ(pixels.At(right.x, right.y), kArc);
  DestroyIcon(large);
  DestroyIcon(small);
  EXPECT_EQ(icon.persist->Load(nullptr, 0), E_POINTER);
}

// When an asked-for icon cannot be made, Extract fails with every output
// NULL, so that the shell shows its default icon instead of an empty one.
// The process's GDI handles are used up to make the composition fail.
TEST_F(ShellFileIconTest, ExtractFailsWithoutIcons) {
  IconObject icon;
  ASSERT_EQ(icon.persist->Load(placeholder_.c_str(), 0), S_OK);
  std::vector<HBITMAP> hoard;
  for (int i = 0; i < 200000; ++i) {
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 1, nullptr);
    if (!bitmap) break;
    hoard.push_back(bitmap);
  }
  const bool exhausted = hoard.size() < 200000;
  HRESULT results[2] = {};
  HICON outputs[4] = {reinterpret_cast<HICON>(1), reinterpret_cast<HICON>(2),
                      reinterpret_cast<HICON>(3), reinterpret_cast<HICON>(4)};
  if (exhausted) {
    results[0] = icon.extract->Extract(nullptr, 0, &outputs[0], &outputs[1], Sizes(32, 16));
    results[1] = icon.extract->Extract(nullptr, 0, &outputs[2], &outputs[3], Sizes(16, 16));
  }
  for (HBITMAP bitmap : hoard) DeleteObject(bitmap);
  if (!exhausted) GTEST_SKIP() << "200,000 GDI bitmaps did not use up the handles";
  for (HRESULT result : results) EXPECT_EQ(result, E_FAIL);
  for (HICON output : outputs) EXPECT_EQ(output, nullptr);

  // With handles back, the same call succeeds.
  ASSERT_EQ(icon.extract->Extract(nullptr, 0, &outputs[0], &outputs[1], Sizes(32, 16)), S_OK);
  DestroyIcon(outputs[0]);
  DestroyIcon(outputs[1]);
}

// Every icon object's end empties the whole cache, also while others live.
TEST_F(ShellFileIconTest, AnyObjectsEndEmptiesTheCache) {
  IconObject first;
  ASSERT_EQ(first.persist->Load(placeholder_.c_str(), 0), S_OK);
  HICON large = nullptr, small = nullptr;
  {
    IconObject second;
    ASSERT_EQ(first.extract->Extract(nullptr, 0, &large, &small, Sizes(32, 16)), S_OK);
    DestroyIcon(large);
    DestroyIcon(small);
    EXPECT_EQ(CacheSize(), 4u);
  }
  EXPECT_EQ(CacheSize(), 0u);
  ASSERT_EQ(first.extract->Extract(nullptr, 0, &large, &small, Sizes(16, 16)), S_OK);
  DestroyIcon(large);
  DestroyIcon(small);
  EXPECT_EQ(CacheSize(), 2u);
}

// The DLL's unload drops the cache; an icon object released after it
// (another module's detach at process exit) and any composition then leave
// the cache alone instead of entering a deleted lock.
TEST_F(ShellFileIconTest, UseAfterTheUnloadDoesNothing) {
  auto icon = std::make_unique<IconObject>();
  ASSERT_EQ(icon->persist->Load(placeholder_.c_str(), 0), S_OK);
  HICON large = nullptr, small = nullptr;
  ASSERT_EQ(icon->extract->Extract(nullptr, 0, &large, &small, Sizes(32, 16)), S_OK);
  DestroyIcon(large);
  DestroyIcon(small);
  ASSERT_EQ(CacheSize(), 4u);

  // Made again as the load makes them, for the tests after this one.
  struct Reload {
    ~Reload() {
      InitIconCacheLock();
      InitIconCache();
    }
  } reload;
  DropIconCache();
  {
    IconCacheGuard guard;
    EXPECT_FALSE(guard.IsHeld());
  }
  EXPECT_EQ(icon->extract->Extract(nullptr, 0, &large, &small, Sizes(32, 16)), E_FAIL);
  EXPECT_EQ(large, nullptr);
  EXPECT_EQ(small, nullptr);
  PlaceholderFacts facts(placeholder_);
  EXPECT_EQ(ComposePlaceholderIcon(facts, false), nullptr);

  // The release runs against the deleted lock left held, so that taking it
  // fails the test.
  LeaveHeldByNoThread(&IconCacheLock);
  const CRITICAL_SECTION deleted = IconCacheLock;
  RunOrEndFailed([&icon] { icon.reset(); }, "a release after the unload");
  EXPECT_EQ(std::memcmp(&IconCacheLock, &deleted, sizeof(deleted)), 0)
      << "the release after the unload touched the deleted lock";
  EXPECT_EQ(IconCache::Size(), 0u);
}

}  // namespace
