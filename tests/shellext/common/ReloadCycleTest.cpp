// A host that loads the built DLLs, uses one handler and frees them again,
// over and over, as a process does whose dialogs or folder windows each run
// on a thread of their own (COM frees a thread's DLLs at its
// CoUninitialize): each cycle must give back every TLS index and handle it
// took and keep next to no memory, or the host runs out of TLS indexes and
// aborts after about a thousand cycles. Its own program: it counts what the
// whole process holds.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/shellext/common/testserver/TestServerHooks.h"
#include "tests/support/CommandPipeServer.h"
#include "tests/support/ContextMenuUse.h"
#include "tests/support/IconHandlerUse.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ResourceCensus.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerDll.h"
#include "tests/support/SyncTree.h"
#include "tests/support/VoveSetting.h"

namespace {

// Cycles before the first count: the first ones set up what the system
// keeps for the process (the shell's and GDI+'s own state, COM's tables).
constexpr int kWarmUpCycles = 10;
// Counted cycles: one TLS index or handle a cycle shows after the first,
// and enough of them that memory kept by each one passes what the heaps
// may grow by anyway (none under Wine, not a byte).
constexpr int kCycles = 400;
// The cycles that wait, for a command's worker or for racing threads.
constexpr int kWaitingCycles = 200;
// Memory a cycle may keep: the few small locks that the runtime makes at
// their first use and never frees.
constexpr uint64_t kBytesPerCycle = 200;

// The free TLS indexes of the process, taken one by one into a fixed array
// and given back: nothing is allocated while all of them are taken, when
// an allocation that needs one would fail.
size_t FreeTlsIndexes() {
  static DWORD taken[4096];
  size_t count = 0;
  while (count < std::size(taken)) {
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) break;
    taken[count++] = index;
  }
  for (size_t i = 0; i < count; ++i) TlsFree(taken[i]);
  return count;
}

// The handlers' class indexes ({6B2E0D<index>-...}).
constexpr unsigned kReadWriteOverlay = 2;
constexpr unsigned kReadOnlyOverlay = 3;
constexpr unsigned kDoneOverlay = 4;

class ReloadCycleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Every host has the shell loaded for its whole life. Wine's shell32
    // leaks its image lists each time it is unloaded with a DLL that
    // brought it in.
    shell32_ = LoadLibraryW(L"shell32.dll");
  }

  void SetUp() override {
    ASSERT_NE(shell32_, nullptr);
    menuDll_ = scratch_ / L"menuext.dll";
    overlayDll_ = scratch_ / L"overlayext.dll";
    ASSERT_TRUE(
        CopyFileW(serverdll::BuiltDll(MENUEXT_RELATIVE_PATH).c_str(), menuDll_.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(serverdll::BuiltDll(OVERLAYEXT_RELATIVE_PATH).c_str(),
                          overlayDll_.c_str(), FALSE));
    testServerDll_ = serverdll::BuiltDll(L"testserver.dll");
    // "sync": the user's selective sync folder, with a file and a
    // placeholder under way; "readonly" (type 1) and "open" (not
    // selective), the user's too.
    tree_ = scratch_ / L"tree";
    const std::wstring user = overlaytree::UserName();
    ASSERT_FALSE(user.empty());
    ASSERT_TRUE(synctree::MakeRoot(tree_ + L"\\sync", overlaytree::Record(2, true, user)));
    ASSERT_TRUE(synctree::MakePlaceholder(tree_ + L"\\sync\\recv.tvls", 40));
    ASSERT_TRUE(synctree::MakeRoot(tree_ + L"\\readonly", overlaytree::Record(1, true, user)));
    ASSERT_TRUE(synctree::MakeRoot(tree_ + L"\\open", overlaytree::Record(2, false, user)));
    ASSERT_TRUE(overlays_.Set(1));
  }

  // Loads dll, uses it once through use and frees it, then runs afterFree
  // (when given) and waits until the DLL is unloaded: at once, unless a
  // worker of its own still holds it. Whether use and afterFree did their
  // work and the DLL went.
  static bool Cycle(const std::wstring& dll, const std::function<bool(HMODULE)>& use,
                    const std::function<bool()>& afterFree) {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) return false;
    bool used = use(module);
    FreeLibrary(module);
    if (afterFree) used = afterFree() && used;
    for (int i = 0; i < 1000 && GetModuleHandleW(dll.c_str()); ++i) Sleep(5);
    return used && !GetModuleHandleW(dll.c_str());
  }

  // Runs cycles cycles after the warm-up, counting what the process holds
  // around them.
  static void ExpectEachCycleGivesBack(const std::wstring& dll, int cycles,
                                       const std::function<bool(HMODULE)>& use,
                                       const std::function<bool()>& afterFree) {
    for (int i = 0; i < kWarmUpCycles; ++i) {
      ASSERT_TRUE(Cycle(dll, use, afterFree)) << "warm-up cycle " << i;
    }
    const size_t freeBefore = FreeTlsIndexes();
    const ResourceCensus before = ResourceCensus::Take();
    int failed = 0;
    for (int i = 0; i < cycles; ++i) failed += Cycle(dll, use, afterFree) ? 0 : 1;
    const ResourceCensus after = ResourceCensus::Take();
    const size_t freeAfter = FreeTlsIndexes();
    EXPECT_EQ(failed, 0) << "cycles that failed their use or left the DLL loaded";
    EXPECT_EQ(freeAfter, freeBefore) << "free TLS indexes before and after " << cycles << " cycles";
    const std::string counts = testing::PrintToString(before) + "; after " +
                               std::to_string(cycles) + " cycles " + testing::PrintToString(after);
    EXPECT_EQ(after.kernelHandles, before.kernelHandles) << counts;
    EXPECT_EQ(after.gdiObjects, before.gdiObjects) << counts;
    EXPECT_EQ(after.userObjects, before.userObjects) << counts;
    EXPECT_LT(after.privateBytes, before.privateBytes + kBytesPerCycle * cycles) << counts;
  }

  // The context menu for "sync\f.txt": its items, the first with its
  // picture, put in a menu; "Share" chosen when share is set.
  bool UseMenu(HMODULE module, bool share) const {
    const HRESULT result =
        contextmenuuse::UseContextMenu(module, {tree_ + L"\\sync\\f.txt"}, share, [](HMENU popup) {
          MENUITEMINFOW item = {};
          item.cbSize = sizeof(item);
          item.fMask = MIIM_BITMAP;
          return GetMenuItemCount(popup) > 0 && GetMenuItemInfoW(popup, 0, TRUE, &item) &&
                 item.hbmpItem != nullptr;
        });
    return share ? result == S_OK : SUCCEEDED(result);
  }

  // The placeholder "sync\recv.tvls" (40 %): its icon composed at both
  // sizes.
  bool UseIcon(HMODULE module) const {
    return iconhandleruse::ShowPlaceholder(module, tree_ + L"\\sync\\recv.tvls", MAKELONG(256, 16));
  }

  // One overlay asked about an item it marks.
  bool UseOverlay(HMODULE module, unsigned overlay, const wchar_t* relative) const {
    auto* identifier = serverdll::CreateThrough<IShellIconOverlayIdentifier>(
        module, overlay, IID_IShellIconOverlayIdentifier);
    if (!identifier) return false;
    const bool used = identifier->IsMemberOf((tree_ + L"\\" + relative).c_str(), 0) == S_OK;
    identifier->Release();
    return used;
  }

  // The application's pipe, made only once the host has let the DLL go,
  // so that the command's worker still waits for it: the one "Share"
  // message of "sync\f.txt".
  bool ReceiveShare() const {
    if (!GetModuleHandleW(menuDll_.c_str())) return false;  // the worker let it go
    CommandPipeServer server(kUserPipe, kUserMutex);
    if (!server.Finish()) return false;
    const std::string path = overlaytree::ToUtf8(tree_ + L"\\sync\\f.txt");
    return server.messages() ==
           std::vector<std::string>{"d6:actioni7e5:filesl" + std::to_string(path.size()) + ":" +
                                    path + "e4:lasti1ee"};
  }

  static HMODULE shell32_;
  ScratchFolder scratch_;
  std::wstring menuDll_;
  std::wstring overlayDll_;
  std::wstring testServerDll_;
  std::wstring tree_;
  VoveSetting overlays_{L"EnableOverlay"};
};

HMODULE ReloadCycleTest::shell32_ = nullptr;

TEST_F(ReloadCycleTest, EachHandlerGivesBackWhatItsCycleTook) {
  // The menu is offered while the application's mutex exists.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kUserMutex);
  ASSERT_NE(mutex, nullptr);
  const struct {
    const char* handler;
    const std::wstring& dll;
    int cycles;
    std::function<bool(HMODULE)> use;
    std::function<bool()> afterFree;
  } cases[] = {
      {"context menu", menuDll_, kCycles, [this](HMODULE m) { return UseMenu(m, false); }, {}},
      {"placeholder icon", menuDll_, kCycles, [this](HMODULE m) { return UseIcon(m); }, {}},
      {"read-write overlay",
       overlayDll_,
       kCycles,
       [this](HMODULE m) { return UseOverlay(m, kReadWriteOverlay, L"open"); },
       {}},
      {"read-only overlay",
       overlayDll_,
       kCycles,
       [this](HMODULE m) { return UseOverlay(m, kReadOnlyOverlay, L"readonly"); },
       {}},
      {"done overlay",
       overlayDll_,
       kCycles,
       [this](HMODULE m) { return UseOverlay(m, kDoneOverlay, L"sync\\f.txt"); },
       {}},
      // The worker's own reference is the last one: the DLL unloads on its
      // thread, in FreeLibraryAndExitThread.
      {"a command under way", menuDll_, kWaitingCycles,
       [this](HMODULE m) { return UseMenu(m, true); }, [this] { return ReceiveShare(); }},
      // Threads race into a once and a static: the waits under contention.
      {"threads racing into a once and a static",
       testServerDll_,
       kWaitingCycles,
       [](HMODULE m) {
         auto race = serverdll::Export<TestServerRaceOnceAndStaticFunction>(
             m, "TestServerRaceOnceAndStatic");
         return race && race(4);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    ExpectEachCycleGivesBack(c.dll, c.cycles, c.use, c.afterFree);
  }
  CloseHandle(mutex);
}

}  // namespace
