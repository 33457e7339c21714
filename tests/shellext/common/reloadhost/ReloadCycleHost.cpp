// The host side of the reload cycles: loads one built DLL, uses one handler
// as Explorer does, frees the DLL and waits until it is gone, over and over,
// and counts what the process holds before and after the counted cycles.
// The case "threads-ending" loads the DLL once instead, uses it as often
// (its threads throw and end) and frees it, and also counts the heaps'
// bytes in use around those uses, while the DLL stays loaded.
// A plain program, without a test framework and without the C++ runtime's
// threads, locks or exceptions: what it counts is what the DLL kept, not
// what this program's own runtime made meanwhile. ReloadCycleTest runs it
// and judges the figures.
//
// ReloadCycleHost <case> <dll> <tree> <warm-up cycles> <counted cycles> <report>
// writes to <report> one line:
//   <failed cycles> <first failed or -1> then, before and after, <free TLS
//   indexes> <kernel handles> <GDI objects> <menus or USER objects> <heap
//   bytes>, then the heap bytes before and after the uses of a DLL that
//   stays loaded (0 0 for the other cases)
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/shellext/common/testserver/TestServerHooks.h"
#include "tests/support/CommandPipeServer.h"
#include "tests/support/ContextMenuUse.h"
#include "tests/support/IconHandlerUse.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ResourceCensus.h"
#include "tests/support/ServerExports.h"
#include "tests/support/WaitUntil.h"

namespace {

// The handlers' class indexes ({6B2E0D<index>-...}).
constexpr unsigned kReadWriteOverlay = 2;
constexpr unsigned kReadOnlyOverlay = 3;
constexpr unsigned kDoneOverlay = 4;

// How long a freed DLL may take to go: at once, or once a command's worker
// has delivered and ended; only a worker that never ends takes this long.
constexpr DWORD kUnloadLimitMs = kClientLimitMs;

struct Host {
  std::wstring dll;
  std::wstring tree;

  // The context menu for "sync\f.txt": its items, the first with its
  // picture, put in a menu; "Share" chosen when share is set.
  bool UseMenu(HMODULE module, bool share) const {
    const HRESULT result =
        contextmenuuse::UseContextMenu(module, {tree + L"\\sync\\f.txt"}, share, [](HMENU popup) {
          MENUITEMINFOW item = {};
          item.cbSize = sizeof(item);
          item.fMask = MIIM_BITMAP;
          return GetMenuItemCount(popup) > 0 && GetMenuItemInfoW(popup, 0, TRUE, &item) &&
                 item.hbmpItem != nullptr;
        });
    return share ? result == S_OK : SUCCEEDED(result);
  }

  // The placeholder "sync\recv.tvls": its icon composed at both sizes.
  bool UseIcon(HMODULE module) const {
    return iconhandleruse::ShowPlaceholder(module, tree + L"\\sync\\recv.tvls", MAKELONG(256, 16));
  }

  // One overlay asked about an item it marks.
  bool UseOverlay(HMODULE module, unsigned overlay, const wchar_t* relative) const {
    auto* identifier = serverdll::CreateThrough<IShellIconOverlayIdentifier>(
        module, overlay, IID_IShellIconOverlayIdentifier);
    if (!identifier) return false;
    const bool used = identifier->IsMemberOf((tree + L"\\" + relative).c_str(), 0) == S_OK;
    identifier->Release();
    return used;
  }

  // The application's pipe, made only once the host has let the DLL go, so
  // that the command's worker still waits for it: the one "Share" message
  // of "sync\f.txt".
  bool ReceiveShare() const {
    if (!GetModuleHandleW(dll.c_str())) return false;  // the worker let it go
    CommandPipeServer server(kUserPipe, kUserMutex);
    if (!server.Finish()) return false;
    const std::string path = overlaytree::ToUtf8(tree + L"\\sync\\f.txt");
    return server.messages() ==
           std::vector<std::string>{"d6:actioni7e5:filesl" + std::to_string(path.size()) + ":" +
                                    path + "e4:lasti1ee"};
  }

  // One use of the case's handler; whether it did its work.
  bool Use(const std::wstring& name, HMODULE module) const {
    if (name == L"menu") return UseMenu(module, false);
    if (name == L"icon") return UseIcon(module);
    if (name == L"read-write") return UseOverlay(module, kReadWriteOverlay, L"open");
    if (name == L"read-only") return UseOverlay(module, kReadOnlyOverlay, L"readonly");
    if (name == L"done") return UseOverlay(module, kDoneOverlay, L"sync\\f.txt");
    if (name == L"command") return UseMenu(module, true);
    if (name == L"race") {
      auto race = serverdll::Export<TestServerRaceOnceAndStaticFunction>(
          module, "TestServerRaceOnceAndStatic");
      return race && race(4);
    }
    if (name == L"throw" || name == L"throw-threads" || name == L"threads-ending") {
      auto throwAndCatch =
          serverdll::Export<TestServerThrowAndCatchFunction>(module, "TestServerThrowAndCatch");
      return throwAndCatch && throwAndCatch(name == L"throw" ? 0 : 4);
    }
    return false;
  }

  // Loads the DLL, uses it once and frees it; after the free, a command's
  // pipe is served. Whether the use did its work and the DLL went.
  bool Cycle(const std::wstring& name) const {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) return false;
    bool used = Use(name, module);
    FreeLibrary(module);
    if (name == L"command") used = ReceiveShare() && used;
    return Gone() && used;
  }

  // Whether the freed DLL went: at once, or once a command's worker has
  // ended.
  bool Gone() const {
    return WaitUntil([this] { return !GetModuleHandleW(dll.c_str()); }, kUnloadLimitMs);
  }

  // One load used uses times after warmUps uses, and freed; the heaps' bytes
  // in use before and after the counted uses.
  int UseOneLoad(const std::wstring& name, int warmUps, int uses, uint64_t* heapBefore,
                 uint64_t* heapAfter, int* firstFailed) const {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) return 1;
    int failed = 0;
    for (int i = 0; i < warmUps; ++i) failed += Use(name, module) ? 0 : 1;
    *heapBefore = ResourceCensus::HeapBytesInUse();
    for (int i = 0; i < uses; ++i) {
      if (Use(name, module)) continue;
      if (failed++ == 0) *firstFailed = i;
    }
    *heapAfter = ResourceCensus::HeapBytesInUse();
    FreeLibrary(module);
    if (!Gone() && failed++ == 0) *firstFailed = uses;
    return failed;
  }
};

bool WriteReport(const wchar_t* path, const char* text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool done =
      WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr) &&
      written == std::strlen(text);
  CloseHandle(file);
  return done;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count != 7) return 2;
  const std::wstring name = arguments[1];
  const Host host{arguments[2], arguments[3]};
  const int warmUps = _wtoi(arguments[4]);
  const int cycles = _wtoi(arguments[5]);
  const std::wstring report = arguments[6];
  LocalFree(arguments);

  // The first cycles set up what the system keeps for the process (the
  // shell's and GDI+'s own state, COM's tables).
  for (int i = 0; i < warmUps; ++i) {
    if (!host.Cycle(name)) return 3;
  }
  const ResourceCensus before = ResourceCensus::Take();
  int failed = 0;
  int firstFailed = -1;
  uint64_t heapBefore = 0;
  uint64_t heapAfter = 0;
  if (name == L"threads-ending") {
    failed = host.UseOneLoad(name, warmUps, cycles, &heapBefore, &heapAfter, &firstFailed);
  } else {
    for (int i = 0; i < cycles; ++i) {
      if (host.Cycle(name)) continue;
      if (failed++ == 0) firstFailed = i;
    }
  }
  const ResourceCensus after = ResourceCensus::Take();

  char line[512];
  std::snprintf(line, sizeof(line), "%d %d %zu %zu %zu %zu %llu %zu %zu %zu %zu %llu %llu %llu\n",
                failed, firstFailed, before.freeTlsIndexes, before.kernelHandles, before.gdiObjects,
                before.userObjects, static_cast<unsigned long long>(before.heapBytes),
                after.freeTlsIndexes, after.kernelHandles, after.gdiObjects, after.userObjects,
                static_cast<unsigned long long>(after.heapBytes),
                static_cast<unsigned long long>(heapBefore),
                static_cast<unsigned long long>(heapAfter));
  return WriteReport(report.c_str(), line) ? 0 : 4;
}
