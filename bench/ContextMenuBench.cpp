// Times the context menu as Explorer drives it, as the selection grows.
//
// QueryContextMenu for 1, 16, 256, 4,096 and 16,384 selected files handed
// over as a CF_HDROP data object, with the first path inside a sync root 8
// levels deep (every file is looked at) and outside every sync folder (only
// the first one is): microseconds per call and per file, against the calls
// that the decision cannot avoid for that selection (GetData, one pass over
// the block, the platform calls of the classification, the items' bare
// insertion into a menu).
//
// InvokeCommand ("Share" and "Remove from this device") on 1, 256 and
// 16,384 local files: the time it holds the calling thread against what that
// thread cannot avoid (the pipe's probe, the worker's reference on the
// module, one thread started and handed the selection); its worker delivers
// to a pipe server in this process, waited for between calls. Beside them,
// as other work and not a baseline, the time building the messages takes.
//
// The handler object's construction through the built menuext.dll, which
// carries the menu icons and the language archive, timed after the
// process's first USER32 call (which costs Wine 14-125 ms and is not the
// handler's): the first object (the text set-up) and a later one.
//
// The product and its baseline run in alternating rounds; each figure is the
// median of the rounds.
//
// Usage: ContextMenuBench [rounds]
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/DeepFolder.h"
#include "shellext/common/ModuleGlobals.h"
#include "shellext/menu/CommandQueue.h"
#include "shellext/menu/MenuBitmaps.h"
#include "shellext/menu/ShellContextMenu.h"
#include "tests/support/DropDataObject.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"

namespace {

constexpr int kRootDepth = 8;
constexpr size_t kMaxFiles = 16384;
// Every 16th selected file is a placeholder, idle or receiving in turn.
constexpr size_t kPlaceholderEvery = 16;
constexpr UINT kFirst = 100;
const wchar_t kPipe[] = L"\\\\.\\pipe\\synccmd_sync";
const wchar_t kMutex[] = L"Local\\pipesynccmd_sync";

volatile size_t sink = 0;

bool IsPlaceholder(const std::wstring& path) {
  return path.size() > 5 && lstrcmpiW(path.c_str() + path.size() - 5, L".tvls") == 0;
}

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

// The selection's names, read in one pass over the block.
std::vector<std::wstring> BarePass(HGLOBAL block) {
  std::vector<std::wstring> paths;
  const auto* drop = static_cast<const DROPFILES*>(GlobalLock(block));
  const SIZE_T size = GlobalSize(block);
  const wchar_t* name =
      reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(drop) + drop->pFiles);
  const wchar_t* end = reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(drop) + size);
  while (name < end && *name) {
    const size_t length = wcsnlen(name, end - name);
    paths.emplace_back(name, length);
    name += length + 1;
  }
  GlobalUnlock(block);
  return paths;
}

// The sync root of path: one query per level from the top until the first
// root; empty when there is none.
std::wstring BareRootSearch(const std::wstring& path) {
  std::wstring prefix;
  for (size_t at = path.find(L'\\');; at = path.find(L'\\', at + 1)) {
    prefix.assign(path, 0, at);
    const size_t length = prefix.size();
    prefix += L"\\.sync\\ID";
    if (GetFileAttributesW(prefix.c_str()) != INVALID_FILE_ATTRIBUTES) {
      prefix.resize(length);
      return prefix;
    }
    if (at == std::wstring::npos) return std::wstring();
  }
}

// The same items put into a menu without any decision.
void BareInsertion(HMENU menu, HBITMAP bitmap, UINT count) {
  const wchar_t* labels[] = {L"Share with Talvero Vove", L"Vove to this device",
                             L"Cancel receiving", L"Remove from this device",
                             L"Remove from all devices"};
  for (UINT i = 0; i < count; ++i) {
    InsertMenuW(menu, i, MF_BYPOSITION | MF_STRING, kFirst + 1 + i, labels[i]);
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

// Whether the desktop application's pipe is there, probed as the pipe name's
// lookup must: the Local mutex, and the Global one only when there is no
// Local one.
bool BarePipeProbe() {
  for (const wchar_t* mutexName : {L"Local\\pipesynccmd_sync", L"Global\\pipesynccmd_sync"}) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName);
    if (mutex) {
      CloseHandle(mutex);
      return true;
    }
  }
  return false;
}

// What a decision cannot do without: the selection out of the data object,
// one pass over its block, the attributes of the paths the classification
// looks at, the first path's root search, its record, the user name, the
// placeholders' status, the pipe's probe, the sharing switch and the
// insertion of the items.
void BareDecision(IDataObject* selection, bool inside, HMENU menu, HBITMAP bitmap, UINT items) {
  FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (FAILED(selection->GetData(&format, &medium))) return;
  // Kept until the next call and let go before the next one is read, in the
  // handler's order (it keeps its selection for InvokeCommand): reading the
  // new one while the old one lives and freeing it at the end made this
  // baseline up to a quarter slower than the handler at 16,384 paths.
  static std::vector<std::wstring> kept;
  kept = std::vector<std::wstring>();
  kept = BarePass(medium.hGlobal);
  const std::vector<std::wstring>& paths = kept;
  ReleaseStgMedium(&medium);
  if (paths.empty()) return;
  const size_t looked = inside ? paths.size() : 1;
  for (size_t i = 0; i < looked; ++i) sink += GetFileAttributesW(paths[i].c_str());
  const std::wstring root = BareRootSearch(paths.front());
  if (!root.empty()) {
    sink += BareRead(root + L"\\.sync\\FolderType");
    wchar_t name[256];
    DWORD size = 256;
    sink += GetUserNameW(name, &size);
    for (const std::wstring& path : paths) {
      if (IsPlaceholder(path)) sink += BareRead(path + L":com.talvero.Vove");
    }
  }
  sink += BarePipeProbe();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Talvero\\Vove", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD value = 0;
    DWORD valueSize = sizeof(value);
    RegQueryValueExW(key, L"ShellMenuFileSharingEnable", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(&value), &valueSize);
    RegCloseKey(key);
  }
  BareInsertion(menu, bitmap, items);
}

// The selection as a bare worker takes it over: its own reference to the
// shared list, and an event it sets when it has let go of it.
struct Handover {
  std::shared_ptr<const std::vector<std::wstring>> paths;
  HANDLE done;
  HMODULE module;
};

DWORD WINAPI BareWorker(void* parameter) {
  const HANDLE done = static_cast<Handover*>(parameter)->done;
  const HMODULE module = static_cast<Handover*>(parameter)->module;
  delete static_cast<Handover*>(parameter);
  SetEvent(done);
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

// What InvokeCommand's calling thread cannot avoid: the pipe's probe, the
// reference on the module that the worker holds while it runs (a host may
// free the DLL meanwhile), and one thread started, handed the selection and
// let go. The worker's wait is the caller's to make after the time is taken.
bool BareInvoke(const std::shared_ptr<const std::vector<std::wstring>>& paths, HANDLE done,
                DWORD* threadId) {
  sink += BarePipeProbe();
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&BareWorker), &module)) {
    return false;
  }
  Handover* handover = new Handover{paths, done, module};
  HANDLE thread = CreateThread(nullptr, 0, BareWorker, handover, 0, threadId);
  if (!thread) {
    delete handover;
    FreeLibrary(module);
    return false;
  }
  CloseHandle(thread);
  return true;
}

void EmptyMenu(HMENU menu) {
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
}

// The desktop application's side: the mutex and a pipe that takes any
// number of clients, one after another, counting their messages.
class SinkServer {
 public:
  SinkServer() : mutex_(CreateMutexW(nullptr, FALSE, kMutex)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        HANDLE pipe =
            CreateNamedPipeW(kPipe, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                             PIPE_UNLIMITED_INSTANCES, 0, 1 << 20, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return;
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
          std::vector<char> buffer(65536);
          for (;;) {
            DWORD read = 0;
            // A message longer than the buffer comes in parts.
            if (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
              ++messages;
            } else if (GetLastError() != ERROR_MORE_DATA) {
              break;
            }
          }
        }
        CloseHandle(pipe);
      }
    });
  }
  ~SinkServer() {
    stop_ = true;
    HANDLE client = CreateFileW(kPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    thread_.join();
    CloseHandle(mutex_);
  }
  // Waits until count messages have come in all told.
  bool WaitFor(size_t count) {
    for (int i = 0; i < 60000 && messages < count; ++i) Sleep(1);
    return messages >= count;
  }
  std::atomic<size_t> messages{0};

 private:
  HANDLE mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Tree {
  std::wstring outside;
  std::vector<std::wstring> files;
};

bool BuildTree(const std::wstring& base, Tree* tree) {
  const std::wstring root = DeepFolder(base, kRootDepth);
  const std::wstring user = overlaytree::UserName();
  if (!ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id") ||
      !ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType",
                                 overlaytree::Record(2, true, user))) {
    return false;
  }
  tree->outside = base + L"\\outside.txt";
  if (!ScratchFolder::WriteBytes(tree->outside, "outside")) return false;
  for (size_t i = 0; i < kMaxFiles; ++i) {
    wchar_t name[32];
    const bool placeholder = i % kPlaceholderEvery == kPlaceholderEvery - 1;
    wsprintfW(name, placeholder ? L"\\p%05u.docx.tvls" : L"\\f%05u.txt", static_cast<unsigned>(i));
    const std::wstring path = root + name;
    if (!ScratchFolder::WriteBytes(path, "content")) return false;
    if (placeholder) {
      const bool receiving = (i / kPlaceholderEvery) % 2 == 1;
      if (!ScratchFolder::WriteBytes(path + L":com.talvero.Vove",
                                     receiving ? "d10:qms_statusi45ee" : "d10:qms_statusi-1ee")) {
        return false;
      }
    }
    tree->files.push_back(path);
  }
  return true;
}

std::vector<std::wstring> Selection(const Tree& tree, size_t count, bool inside) {
  std::vector<std::wstring> paths(tree.files.begin(), tree.files.begin() + count);
  if (!inside) paths[0] = tree.outside;
  return paths;
}

// Calls per round: about 4,096 files' worth, at least 2.
int CallsFor(size_t files) { return static_cast<int>(std::max<size_t>(2, 4096 / files)); }

int BenchQuery(const Tree& tree, int rounds, HBITMAP bitmap) {
  int wrong = 0;
  std::printf("\nQueryContextMenu, median of %d rounds\n", rounds);
  std::printf("%7s %-8s %12s %10s %12s %7s\n", "files", "first", "us/call", "us/file", "bare us",
              "ratio");
  HMENU menu = CreatePopupMenu();
  for (size_t files : {size_t(1), size_t(16), size_t(256), size_t(4096), size_t(16384)}) {
    for (bool inside : {true, false}) {
      DropDataObject* selection = new DropDataObject(Selection(tree, files, inside));
      ShellContextMenu* object = new ShellContextMenu();
      object->AddRef();
      object->Initialize(nullptr, selection, nullptr);
      // Inside: share, vove, cancel, remove, remove-from-all (greyed) once
      // placeholders are in it; outside: share alone.
      const int expected = !inside ? 1 : files < kPlaceholderEvery ? 3 : files < 32 ? 4 : 5;
      const UINT bareItems = static_cast<UINT>(expected);
      const int calls = CallsFor(files);
      const RoundFigures figures = AlternatingRounds(
          rounds, {[&](int round) {
                     const double start = Now();
                     for (int i = 0; i < calls; ++i) {
                       if (object->QueryContextMenu(menu, 0, kFirst, kFirst + 100, CMF_NORMAL) !=
                           MAKE_HRESULT(SEVERITY_SUCCESS, 0, 6)) {
                         ++wrong;
                       }
                       // Round 0 warms the caches and checks the menu.
                       if (round == 0 && i == 0 && GetMenuItemCount(menu) != expected) {
                         std::fprintf(stderr, "%zu files: %d items, not %d\n", files,
                                      GetMenuItemCount(menu), expected);
                         ++wrong;
                       }
                       EmptyMenu(menu);
                     }
                     return (Now() - start) / calls;
                   },
                   [&](int) {
                     return PerCall(calls, [&] {
                       BareDecision(selection, inside, menu, bitmap, bareItems);
                       EmptyMenu(menu);
                     });
                   }});
      const double menuTime = figures.medians[0];
      std::printf("%7zu %-8s %12.1f %10.2f %12.1f %7.2f\n", files, inside ? "inside" : "outside",
                  menuTime * 1e6, menuTime * 1e6 / files, figures.medians[1] * 1e6, figures.ratio);
      object->Release();
      selection->Release();
    }
  }
  DestroyMenu(menu);
  return wrong;
}

// InvokeCommand's calls per round, each timed alone: one thread start
// varies too much from call to call for one to make a round's figure.
constexpr int kInvokeCalls = 8;

int BenchInvoke(SinkServer& server, const Tree& tree, int rounds) {
  int wrong = 0;
  std::printf("\nInvokeCommand on the calling thread, median of %d rounds\n", rounds);
  std::printf("%7s %-24s %12s %12s %7s %14s\n", "files", "command", "us/call", "bare us", "ratio",
              "messages us");
  HMENU menu = CreatePopupMenu();
  const HANDLE bareDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const volatile int32_t& live = LiveObjectCount;
  const struct {
    const char* name;
    UINT verb;
    MenuAction action;
  } commands[] = {{"Share", 1, MenuAction::Share},
                  {"Remove from this device", 4, MenuAction::RemoveFromThisDevice}};
  for (size_t files : {size_t(1), size_t(256), size_t(16384)}) {
    const std::vector<std::wstring> paths = Selection(tree, files, true);
    const auto barePaths = std::make_shared<const std::vector<std::wstring>>(paths);
    for (const auto& command : commands) {
      DropDataObject* selection = new DropDataObject(paths);
      ShellContextMenu* object = new ShellContextMenu();
      object->AddRef();
      object->Initialize(nullptr, selection, nullptr);
      selection->Release();
      object->QueryContextMenu(menu, 0, kFirst, kFirst + 100, CMF_NORMAL);
      EmptyMenu(menu);
      const size_t perCall = command.action == MenuAction::Share ? 1 : files;
      const RoundFigures figures = AlternatingRounds(
          rounds, {[&](int) {
                     CMINVOKECOMMANDINFO info = {};
                     info.cbSize = sizeof(info);
                     info.lpVerb = MAKEINTRESOURCEA(command.verb);
                     double invokeTime = 0;
                     for (int call = 0; call < kInvokeCalls; ++call) {
                       const size_t before = server.messages;
                       const int32_t liveBefore = live;
                       const double start = Now();
                       if (object->InvokeCommand(&info) != S_OK) ++wrong;
                       invokeTime += Now() - start;
                       // The worker's delivery and its teardown are not the caller's
                       // time, but they must not run beside the next figure: the
                       // worker counts as a live object until it is done.
                       if (!server.WaitFor(before + perCall)) {
                         std::fprintf(stderr, "%zu files %s: not delivered\n", files, command.name);
                         ++wrong;
                       }
                       for (int i = 0; i < 60000 && live != liveBefore; ++i) Sleep(1);
                     }
                     return invokeTime / kInvokeCalls;
                   },
                   [&](int) {
                     double bareTime = 0;
                     for (int call = 0; call < kInvokeCalls; ++call) {
                       DWORD threadId = 0;
                       const double start = Now();
                       const bool started = BareInvoke(barePaths, bareDone, &threadId);
                       bareTime += Now() - start;
                       if (!started || WaitForSingleObject(bareDone, 60000) != WAIT_OBJECT_0) {
                         ++wrong;
                       }
                       // Its end, too, before the next figure.
                       if (HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId)) {
                         WaitForSingleObject(thread, 60000);
                         CloseHandle(thread);
                       }
                     }
                     return bareTime / kInvokeCalls;
                   },
                   [&](int) {
                     const double start = Now();
                     std::unique_ptr<CommandQueue> queue = MakeCommandQueue(command.action, paths);
                     const double buildTime = Now() - start;
                     sink += queue->size();
                     return buildTime;
                   }});
      std::printf("%7zu %-24s %12.1f %12.1f %7.2f %14.1f\n", files, command.name,
                  figures.medians[0] * 1e6, figures.medians[1] * 1e6, figures.ratio,
                  figures.medians[2] * 1e6);
      object->Release();
    }
  }
  std::printf(
      "(bare: the pipe's probe, the worker's module reference and one thread started\n"
      "and handed the selection, what the calling thread cannot avoid; messages:\n"
      "building the command's messages, the worker's work, other work than the\n"
      "caller's and no baseline of it)\n");
  CloseHandle(bareDone);
  DestroyMenu(menu);
  return wrong;
}

// The handler through the built DLL, as Explorer makes it.
int BenchConstruction() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dll = self;
  dll = dll.substr(0, dll.rfind(L'\\') + 1) + MENUEXT_RELATIVE_PATH;
  for (wchar_t& c : dll) {
    if (c == L'/') c = L'\\';
  }
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) {
    std::fprintf(stderr, "cannot load %ls\n", dll.c_str());
    return 1;
  }
  using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  const CLSID contextMenu = {
      0x6B2E0D00u, 0xA7C4, 0x0002, {0x07, 0x02, 0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}};
  IClassFactory* factory = nullptr;
  if (!getClassObject ||
      getClassObject(contextMenu, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) {
    std::fprintf(stderr, "no class object\n");
    return 1;
  }
  std::vector<double> times;
  for (int i = 0; i < 51; ++i) {
    IContextMenu* menu = nullptr;
    const double start = Now();
    factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu));
    times.push_back(Now() - start);
    if (!menu) return 1;
    menu->Release();
  }
  factory->Release();
  const double first = times.front();
  std::vector<double> later(times.begin() + 1, times.end());
  std::sort(later.begin(), later.end());
  std::printf("\nhandler object through menuext.dll, after the first USER32 call\n");
  std::printf("first object          %9.1f us (texts, labels, bitmaps, install scope)\n",
              first * 1e6);
  std::printf("a later object        %9.1f us median of %zu (bitmaps, install scope)\n",
              later[later.size() / 2] * 1e6, later.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  // Wine's first USER32 call in a process sets up the window station.
  DestroyMenu(CreatePopupMenu());
  GetSystemMetrics(SM_CXMENUCHECK);
  int wrong = BenchConstruction();

  ScratchFolder scratch;
  Tree tree;
  double start = Now();
  if (!BuildTree(scratch.path(), &tree)) {
    std::fprintf(stderr, "cannot build the sync root\n");
    return 1;
  }
  std::printf("\n%zu files made in %.1f s\n", tree.files.size(), Now() - start);
  std::printf("\nselections in a sync root at depth %zu; every %zuth file a placeholder\n",
              CountComponents(tree.files.front()) - 1, kPlaceholderEvery);
  const std::vector<UniqueBitmap> bitmaps = LoadMenuBitmaps();
  {
    // The per-user application runs: the menu is offered.
    SinkServer server;
    wrong += BenchQuery(tree, rounds, bitmaps[0].get());
    wrong += BenchInvoke(server, tree, rounds);
  }
  if (wrong) std::fprintf(stderr, "%d wrong answers\n", wrong);
  return wrong ? 1 : 0;
}
