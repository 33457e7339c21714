// The built menuext.dll's two handlers made, used and released a few
// thousand times the way Explorer does it, with what the process holds
// counted before and after (ResourceCensus): a bitmap, a menu, a handle or a
// few hundred bytes left behind by one use show after them all. The census
// is first shown to see objects of each kind left behind on purpose. The DLL
// is loaded from a copy of the test's own and its class objects are taken
// from its export, as COM takes them for an in-process server (COM's own
// bookkeeping is left out of the counts).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/DropDataObject.h"
#include "tests/support/IconHandlerUse.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ResourceCensus.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerDll.h"
#include "tests/support/SyncTree.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// One kind of object left behind on purpose: made, counted, then freed.
struct Leak {
  const char* what;
  // Makes the objects; returns what frees them.
  std::function<std::function<void()>()> make;
  uint64_t (*count)(const ResourceCensus&);
  uint64_t atLeast;  // how much the count must grow
  uint64_t atMost;
  // Whether the count comes back once they are freed (a heap keeps the
  // pages its freed blocks took).
  bool comesBack;
  // Whether one is made and freed before the count: the system sets up
  // some objects of its own at the first icon.
  bool warmUp;
};

uint64_t Gdi(const ResourceCensus& c) { return c.gdiObjects; }
uint64_t User(const ResourceCensus& c) { return c.userObjects; }
uint64_t Kernel(const ResourceCensus& c) { return c.kernelHandles; }
uint64_t Memory(const ResourceCensus& c) { return c.privateBytes; }
// An icon is a USER object whose two bitmaps Wine keeps as GDI objects.
uint64_t GdiAndUser(const ResourceCensus& c) { return c.gdiObjects + c.userObjects; }

template <class Make, class Free>
std::function<std::function<void()>()> Three(Make make, Free free) {
  return [make, free] {
    std::vector<decltype(make())> made;
    for (int i = 0; i < 3; ++i) made.push_back(make());
    return [made, free] {
      for (auto object : made) free(object);
    };
  };
}

HICON MakeIcon() {
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  HBITMAP color = CreateBitmap(16, 16, 1, 32, nullptr);
  ICONINFO info = {TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(color);
  return icon;
}

TEST(ResourceCensusTest, SeesWhatIsLeftBehindOnPurpose) {
  const Leak leaks[] = {
      {"three bitmaps",
       Three([] { return CreateBitmap(16, 16, 1, 32, nullptr); },
             [](HBITMAP b) { DeleteObject(b); }),
       Gdi, 3, 3, true, true},
      {"three menus", Three(CreatePopupMenu, DestroyMenu), User, 3, 3, true, true},
      {"three events",
       Three([] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }, CloseHandle), Kernel, 3, 3,
       true, true},
      {"three icons", Three(MakeIcon, DestroyIcon), GdiAndUser, 3, 9, true, true},
      {"a block of 1 MiB",
       [] {
         void* block = VirtualAlloc(nullptr, kMiB, MEM_COMMIT, PAGE_READWRITE);
         return std::function<void()>([block] { VirtualFree(block, 0, MEM_RELEASE); });
       },
       Memory, kMiB, kMiB + 256 * 1024, true, false},
      // The heap may hold free pages already: most of the MiB shows.
      {"4096 blocks of 256 bytes",
       [] {
         auto blocks = std::make_shared<std::vector<void*>>();
         blocks->reserve(4096);
         for (int i = 0; i < 4096; ++i) blocks->push_back(std::malloc(256));
         return std::function<void()>([blocks] {
           for (void* block : *blocks) std::free(block);
         });
       },
       Memory, kMiB - 128 * 1024, 2 * kMiB, false, false},
  };
  for (const Leak& leak : leaks) {
    SCOPED_TRACE(leak.what);
    if (leak.warmUp) leak.make()();
    const ResourceCensus before = ResourceCensus::Take();
    std::function<void()> free = leak.make();
    const ResourceCensus held = ResourceCensus::Take();
    free();
    const ResourceCensus after = ResourceCensus::Take();
    const uint64_t start = leak.count(before);
    EXPECT_GE(leak.count(held), start + leak.atLeast) << before << "; then " << held;
    EXPECT_LE(leak.count(held), start + leak.atMost) << before << "; then " << held;
    if (leak.comesBack) {
      EXPECT_EQ(leak.count(after), start) << before << "; at the end " << after;
    }
  }
}

// The application's mutex: the menu is offered while it exists.
const wchar_t kUserMutex[] = L"Local\\pipesynccmd_sync";

// Uses before the count: the first ones fill what the DLL keeps for the
// process (its texts, the placeholder icons' cache) and what the system
// sets up on first use.
constexpr int kWarmUpUses = 100;
// Enough uses that a few dozen bytes left behind by each one pass
// kMemorySlack.
constexpr int kCountedUses = 2000;
// What the heaps may grow by between two counts without a leak: one step of
// 64 KiB, in which Wine's heaps commit pages (none is taken under Wine, not a
// byte). A leak of 32 bytes a use takes two.
constexpr uint64_t kMemorySlack = 64 * 1024;
// Objects other code of the process may make meanwhile (none under Wine).
constexpr uint64_t kHandleSlack = 2;

// A copy of the built DLL loaded in an apartment of the test's own, beside
// sync folders on disk: "sync" (the user's, selective) with files, a
// folder, an idle and a receiving placeholder; "readonly" (type 1) and
// "open" (not selective) with a file and an idle placeholder each; "plain",
// in no sync folder.
class MenuExtLeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    comReady_ = true;
    const std::wstring dll = scratch_ / L"menuext.dll";
    ASSERT_TRUE(CopyFileW(serverdll::BuiltDll(MENUEXT_RELATIVE_PATH).c_str(), dll.c_str(), FALSE));
    dll_ = std::make_unique<serverdll::LoadedCopy>(dll);
    ASSERT_NE(dll_->module(), nullptr) << dll_->error();
    tree_ = scratch_ / L"tree";
    ASSERT_TRUE(BuildTree());
    mutex_ = CreateMutexW(nullptr, FALSE, kUserMutex);
    ASSERT_NE(mutex_, nullptr);
  }
  void TearDown() override {
    if (mutex_) CloseHandle(mutex_);
    dll_.reset();
    if (comReady_) CoUninitialize();
  }

  bool BuildTree() {
    const std::wstring user = overlaytree::UserName();
    auto root = [&](const wchar_t* name, const std::string& record) {
      return synctree::MakeRoot(tree_ + L"\\" + name, record);
    };
    auto placeholder = [&](const wchar_t* relative, int progress) {
      return synctree::MakePlaceholder(tree_ + L"\\" + relative, progress);
    };
    return !user.empty() && root(L"sync", overlaytree::Record(2, true, user)) &&
           ScratchFolder::WriteBytes(tree_ + L"\\sync\\g.txt", "content") &&
           ScratchFolder::MakeFolders(tree_ + L"\\sync\\dir") &&
           placeholder(L"sync\\idle.tvls", -1) && placeholder(L"sync\\recv.tvls", 40) &&
           root(L"readonly", overlaytree::Record(1, true, user)) &&
           placeholder(L"readonly\\p.tvls", -1) &&
           root(L"open", overlaytree::Record(2, false, user)) && placeholder(L"open\\q.tvls", -1) &&
           ScratchFolder::WriteBytes(tree_ + L"\\plain\\f.txt", "content");
  }

  // A new object of the class (the context menu 0, the placeholder icon 1)
  // through its factory, as COM makes one.
  template <class T>
  T* Create(unsigned classIndex, REFIID riid) const {
    return dll_->Create<T>(classIndex, riid);
  }

  // One right-click on paths: the handler made and given the selection, its
  // items put in a new popup menu and their help texts read (Explorer shows
  // them as the pointer passes), the menu destroyed and the handler
  // released. True when the handler put items in the menu.
  bool UseMenu(const std::vector<std::wstring>& paths) const {
    IShellExtInit* init = Create<IShellExtInit>(0, IID_IShellExtInit);
    if (!init) return false;
    auto* selection = new DropDataObject(paths);
    bool used = init->Initialize(nullptr, selection, nullptr) == S_OK;
    selection->Release();
    IContextMenu* menu = nullptr;
    if (used && init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)) == S_OK) {
      HMENU popup = CreatePopupMenu();
      used = SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL)) &&
             GetMenuItemCount(popup) > 0;
      for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        wchar_t text[256];
        const UINT id = GetMenuItemID(popup, i);
        used = used && menu->GetCommandString(id - 1, GCS_HELPTEXTW, nullptr,
                                              reinterpret_cast<char*>(text), 256) == S_OK;
      }
      DestroyMenu(popup);
      menu->Release();
    } else {
      used = false;
    }
    init->Release();
    return used;
  }

  // One placeholder shown, its icons drawn at both sizes.
  bool UseIcon(const std::wstring& path) const {
    return iconhandleruse::ShowPlaceholder(dll_->module(), path, MAKELONG(32, 16));
  }

  // Uses the handler through use, kWarmUpUses times and then kCountedUses
  // times between two censuses, and checks that every use did its work and
  // that no count grew.
  void ExpectNoGrowth(const std::function<bool(int)>& use) const {
    for (int i = 0; i < kWarmUpUses; ++i) ASSERT_TRUE(use(i)) << "use " << i;
    const ResourceCensus before = ResourceCensus::Take();
    int done = 0;
    for (int i = 0; i < kCountedUses; ++i) done += use(i) ? 1 : 0;
    const ResourceCensus after = ResourceCensus::Take();
    EXPECT_EQ(done, kCountedUses);
    const std::string counts = testing::PrintToString(before) + "; after " +
                               std::to_string(kCountedUses) + " uses " +
                               testing::PrintToString(after);
    EXPECT_LE(after.gdiObjects, before.gdiObjects + kHandleSlack) << counts;
    EXPECT_LE(after.userObjects, before.userObjects + kHandleSlack) << counts;
    EXPECT_LE(after.kernelHandles, before.kernelHandles + kHandleSlack) << counts;
    EXPECT_LE(after.privateBytes, before.privateBytes + kMemorySlack) << counts;
  }

  ScratchFolder scratch_;
  std::wstring tree_;
  bool comReady_ = false;
  std::unique_ptr<serverdll::LoadedCopy> dll_;
  HANDLE mutex_ = nullptr;
};

TEST_F(MenuExtLeakTest, TheContextMenuLeavesNothingBehind) {
  auto at = [this](const wchar_t* relative) { return tree_ + L"\\" + relative; };
  const std::vector<std::vector<std::wstring>> selections = {
      {at(L"sync\\f.txt"), at(L"sync\\dir"), at(L"sync\\recv.tvls")},
      {at(L"sync\\idle.tvls")},
      {at(L"readonly\\f.txt")},
      {at(L"open\\q.tvls"), at(L"open\\f.txt")},
      {at(L"plain\\f.txt")},
  };
  ExpectNoGrowth([&](int i) { return UseMenu(selections[i % selections.size()]); });
}

TEST_F(MenuExtLeakTest, ThePlaceholderIconLeavesNothingBehind) {
  const std::vector<std::wstring> placeholders = {
      tree_ + L"\\sync\\idle.tvls", tree_ + L"\\sync\\recv.tvls", tree_ + L"\\readonly\\p.tvls",
      tree_ + L"\\open\\q.tvls"};
  ExpectNoGrowth([&](int i) { return UseIcon(placeholders[i % placeholders.size()]); });
}

}  // namespace
