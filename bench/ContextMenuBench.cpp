// Times QueryContextMenu as Explorer calls it on a right-click: a selection
// of 16 items (files, a folder, placeholders idle and receiving) in a sync
// root 8 levels deep, handed over as a CF_HDROP data object. Beside it, the
// least work the decision needs for the same selection: one attribute read
// per path, the root search for the first path, one folder-type record, the
// user name for the owner comparison, one status read per placeholder, two
// mutex probes and one registry read; and, apart, the bare insertion of the
// same items into a menu. It prints the figures and their ratios, checks
// the menu against the layout, and prints what the first handler object of
// the process costs (the text set-up).
//
// Usage: ContextMenuBench [rounds]   (the best of the rounds is shown)
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/DeepFolder.h"
#include "shellext/menu/MenuBitmaps.h"
#include "shellext/menu/ShellContextMenu.h"
#include "tests/support/DropDataObject.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr int kRootDepth = 8;
constexpr int kFiles = 10;
constexpr int kPlaceholders = 5;
constexpr UINT kFirst = 100;

volatile size_t sink = 0;

// Reads a file or stream to its end, without a size query.
size_t BareRead(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char buffer[4096];
  DWORD got = 0;
  ReadFile(file, buffer, sizeof(buffer), &got, nullptr);
  CloseHandle(file);
  return got;
}

void BareDecision(const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths) sink += GetFileAttributesW(path.c_str());
  // The root search from the top, one query per level until the root.
  const std::wstring& first = paths.front();
  std::wstring root;
  for (size_t at = first.find(L'\\');; at = first.find(L'\\', at + 1)) {
    const std::wstring prefix = first.substr(0, at);
    if (GetFileAttributesW((prefix + L"\\.sync\\ID").c_str()) != INVALID_FILE_ATTRIBUTES) {
      root = prefix;
      break;
    }
    if (at == std::wstring::npos) break;
  }
  sink += BareRead(root + L"\\.sync\\FolderType");
  wchar_t name[256];
  DWORD size = 256;
  sink += GetUserNameW(name, &size);
  for (const std::wstring& path : paths) {
    if (path.size() > 5 && path.compare(path.size() - 5, 5, L".tvls") == 0) {
      sink += BareRead(path + L":com.talvero.Vove");
    }
  }
  for (const wchar_t* mutexName : {L"Local\\pipesynccmd_sync", L"Global\\pipesynccmd_sync"}) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName);
    if (mutex) CloseHandle(mutex);
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Talvero\\Vove", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD value = 0;
    DWORD valueSize = sizeof(value);
    RegQueryValueExW(key, L"ShellMenuFileSharingEnable", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(&value), &valueSize);
    RegCloseKey(key);
  }
}

// The same items put into a menu without any decision.
void BareInsertion(HMENU menu, HBITMAP bitmap) {
  const wchar_t* labels[] = {L"Share with Talvero Vove", L"Vove to this device",
                             L"Cancel receiving", L"Remove from this device",
                             L"Remove from all devices"};
  for (UINT i = 0; i < 5; ++i) {
    InsertMenuW(menu, i, MF_BYPOSITION | MF_STRING | (i == 4 ? MF_GRAYED : 0), kFirst + 1 + i,
                labels[i]);
    MENUITEMINFOW item = {};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_BITMAP;
    item.hbmpItem = bitmap;
    SetMenuItemInfoW(menu, i, TRUE, &item);
    MENUINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIM_STYLE;
    info.dwStyle = MNS_CHECKORBMP;
    SetMenuInfo(menu, &info);
  }
}

void EmptyMenu(HMENU menu) {
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const int calls = 200;

  // The first handler object of the process loads the texts.
  double start = Now();
  ShellContextMenu* first = new ShellContextMenu();
  const double firstConstruction = Now() - start;
  first->AddRef();
  start = Now();
  ShellContextMenu* second = new ShellContextMenu();
  const double laterConstruction = Now() - start;
  second->AddRef();
  second->Release();

  ScratchFolder scratch;
  const std::wstring root = DeepFolder(scratch.path(), kRootDepth);
  const std::wstring user = overlaytree::UserName();
  bool built =
      ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id") &&
      ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType", overlaytree::Record(2, true, user));
  std::vector<std::wstring> paths;
  for (int i = 0; built && i < kFiles; ++i) {
    paths.push_back(root + L"\\file" + std::to_wstring(i) + L".txt");
    built = ScratchFolder::WriteBytes(paths.back(), "content");
  }
  paths.push_back(root + L"\\folder");
  built = built && ScratchFolder::MakeFolders(paths.back());
  for (int i = 0; built && i < kPlaceholders; ++i) {
    paths.push_back(root + L"\\placeholder" + std::to_wstring(i) + L".docx.tvls");
    const std::string status = i < 2 ? "d10:qms_statusi45ee" : "d10:qms_statusi-1ee";
    built = ScratchFolder::WriteBytes(paths.back(), "") &&
            ScratchFolder::WriteBytes(paths.back() + L":com.talvero.Vove", status);
  }
  if (!built) {
    std::fprintf(stderr, "cannot build the sync root\n");
    return 1;
  }
  // The per-user application runs: the menu is offered.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\pipesynccmd_sync");

  DropDataObject* selection = new DropDataObject(paths);
  first->Initialize(nullptr, selection, nullptr);
  selection->Release();
  HMENU menu = CreatePopupMenu();
  const std::vector<UniqueBitmap> bitmaps = LoadMenuBitmaps();

  double best = 1e30, bestBare = 1e30, bestInsertion = 1e30;
  int wrong = 0;
  for (int round = 0; round <= rounds; ++round) {
    start = Now();
    for (int i = 0; i < calls; ++i) {
      if (first->QueryContextMenu(menu, 0, kFirst, kFirst + 100, CMF_NORMAL) !=
          MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6)) {
        ++wrong;
      }
      // Every item: files and a folder, idle and receiving placeholders.
      if (round == 0 && i == 0 && GetMenuItemCount(menu) != 5) ++wrong;
      EmptyMenu(menu);
    }
    const double menuTime = Now() - start;
    start = Now();
    for (int i = 0; i < calls; ++i) BareDecision(paths);
    const double bareTime = Now() - start;
    start = Now();
    for (int i = 0; i < calls; ++i) {
      BareInsertion(menu, bitmaps[0].get());
      EmptyMenu(menu);
    }
    const double insertionTime = Now() - start;
    if (round == 0) continue;  // warms the caches and checks the menu
    if (menuTime < best) best = menuTime;
    if (bareTime < bestBare) bestBare = bareTime;
    if (insertionTime < bestInsertion) bestInsertion = insertionTime;
  }
  DestroyMenu(menu);
  first->Release();
  if (mutex) CloseHandle(mutex);

  const double us = 1e6 / calls;
  std::printf("%zu selected items in a sync root at depth %zu, best of %d rounds of %d calls\n",
              paths.size(), CountComponents(root), rounds, calls);
  std::printf("QueryContextMenu           %9.1f us\n", best * us);
  std::printf("decision's bare calls      %9.1f us   ratio %.2f\n", bestBare * us, best / bestBare);
  std::printf("  + bare menu insertion    %9.1f us   ratio %.2f\n", (bestBare + bestInsertion) * us,
              best / (bestBare + bestInsertion));
  std::printf("first handler object       %9.1f us (texts, labels, bitmaps, install scope)\n",
              firstConstruction * 1e6);
  std::printf("a later handler object     %9.1f us (bitmaps, install scope)\n",
              laterConstruction * 1e6);
  if (wrong) std::fprintf(stderr, "%d wrong answers\n", wrong);
  return wrong ? 1 : 0;
}
