// Times the overlays' IsMemberOf as Explorer calls it: for every item of a
// folder of 1,000 entries (files, placeholders, folders and a few nested
// sync roots) inside a sync root 8 levels deep. Beside each overlay it times
// the least work its decision needs for the same items: the file-system
// queries and the record read (no size query), the switch's value read
// through a key kept open for the process, the user name read once per
// process. Nothing that could change is cached (every answer must follow the
// markers and the switch as they are now). It prints both and their ratio,
// the medians of rounds that alternate the two. It checks every answer
// against the layout and fails when one differs.
//
// Usage: OverlayBench [rounds]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/DeepFolder.h"
#include "shellext/overlay/IconOverlayBase.h"
#include "shellext/overlay/ShellDoneOverlayIcon.h"
#include "shellext/overlay/ShellROFolderOverlayIcon.h"
#include "shellext/overlay/ShellRWFolderOverlayIcon.h"
#include "tests/support/OverlayTree.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VoveSetting.h"

namespace {

constexpr int kRootDepth = 8;
constexpr int kFiles = 900;
constexpr int kPlaceholders = 50;
constexpr int kFolders = 45;
constexpr int kNestedRoots = 5;

struct Item {
  std::wstring path;
  bool folder;
  bool placeholder;
  bool nestedRoot;
};

// The bare calls, one function each, so that the baseline pays for a call
// as the product does.
bool BareIsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The record read into a buffer in one read, without asking its size
// first: a read that fills less than the buffer has reached the end.
bool BareReadRecord(const std::wstring& root, std::string* bytes) {
  HANDLE file = CreateFileW((root + L"\\.sync\\FolderType").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  bytes->clear();
  bool ok = true;
  do {
    ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != FALSE;
    if (ok) bytes->append(buffer, got);
  } while (ok && got == sizeof(buffer));
  CloseHandle(file);
  return ok;
}

// The switch's value from a key handle kept for the process, opened again
// when the key was deleted meanwhile.
bool BareSwitch() {
  static HKEY key = nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!key && RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Talvero\\Vove", 0, KEY_READ, &key) !=
                    ERROR_SUCCESS) {
      key = nullptr;
      return false;
    }
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG status = RegQueryValueExW(key, L"EnableOverlay", nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&value), &size);
    if (status != ERROR_KEY_DELETED) return status == ERROR_SUCCESS && value != 0;
    RegCloseKey(key);
    key = nullptr;
  }
  return false;
}

// The user name, read once per process.
const std::wstring& BareUserName() {
  static const std::wstring name = [] {
    wchar_t buffer[256];
    DWORD size = 256;
    return GetUserNameW(buffer, &size) ? std::wstring(buffer) : std::wstring();
  }();
  return name;
}

// What a folder overlay cannot avoid: whether the item is a root; for a
// root, its record, the user name and the switch.
volatile size_t sink = 0;
void BareFolderDecision(const Item& item) {
  if (!BareIsFile(item.path + L"\\.sync\\ID")) return;
  std::string record;
  BareReadRecord(item.path, &record);
  sink += record.size() + BareUserName().size() + (BareSwitch() ? 1 : 0);
}

// What the done overlay cannot avoid: the item's attributes; for an ordinary
// file the switch, the root search from the top (one query per level until
// the root), the root's record and the user name.
void BareDoneDecision(const Item& item) {
  if (!BareIsFile(item.path)) return;
  if (item.placeholder) return;
  if (!BareSwitch()) return;
  size_t at = item.path.find(L'\\');
  std::wstring root;
  for (;;) {
    const std::wstring prefix = item.path.substr(0, at);
    if (BareIsFile(prefix + L"\\.sync\\ID")) {
      root = prefix;
      break;
    }
    if (at == std::wstring::npos) break;
    at = item.path.find(L'\\', at + 1);
  }
  if (root.empty()) return;
  std::string record;
  BareReadRecord(root, &record);
  sink += record.size() + BareUserName().size();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;

  ScratchFolder scratch;
  const std::wstring root = DeepFolder(scratch.path(), kRootDepth);
  const std::wstring user = overlaytree::UserName();
  if (!ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id") ||
      !ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType",
                                 overlaytree::Record(1, true, user))) {
    std::fprintf(stderr, "cannot build the sync root\n");
    return 1;
  }
  const std::wstring folder = root + L"\\items";
  bool built = ScratchFolder::MakeFolders(folder);
  wchar_t name[64];
  for (int i = 0; built && i < kFiles; ++i) {
    std::swprintf(name, 64, L"\\file%03d.txt", i);
    built = ScratchFolder::WriteBytes(folder + name, "content");
  }
  for (int i = 0; built && i < kPlaceholders; ++i) {
    std::swprintf(name, 64, L"\\placeholder%02d.tvls", i);
    built = ScratchFolder::WriteBytes(folder + name, "");
  }
  for (int i = 0; built && i < kFolders; ++i) {
    std::swprintf(name, 64, L"\\folder%02d", i);
    built = ScratchFolder::MakeFolders(folder + name);
  }
  for (int i = 0; built && i < kNestedRoots; ++i) {
    std::swprintf(name, 64, L"\\nested%d", i);
    built = ScratchFolder::WriteBytes(folder + name + L"\\.sync\\ID", "id") &&
            ScratchFolder::WriteBytes(folder + name + L"\\.sync\\FolderType",
                                      overlaytree::Record(2, false, user));
  }
  if (!built) {
    std::fprintf(stderr, "cannot build the folder\n");
    return 1;
  }

  // The items as Explorer lists them.
  std::vector<Item> items;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring entryName = entry.cFileName;
      if (entryName == L"." || entryName == L"..") continue;
      const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const size_t length = entryName.size();
      items.push_back({folder + L"\\" + entryName, isFolder,
                       length > 5 && entryName.compare(length - 5, 5, L".tvls") == 0,
                       entryName.compare(0, 6, L"nested") == 0});
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }

  VoveSetting enable(L"EnableOverlay");
  enable.Set(1);

  IconOverlayBase* readOnly = new ShellROFolderOverlayIcon();
  IconOverlayBase* readWrite = new ShellRWFolderOverlayIcon();
  IconOverlayBase* done = new ShellDoneOverlayIcon();
  const struct {
    const char* name;
    IconOverlayBase* overlay;
    void (*bare)(const Item&);
    bool (*member)(const Item&);
  } overlays[] = {
      {"read-only folder", readOnly, BareFolderDecision, [](const Item&) { return false; }},
      {"read-write folder", readWrite, BareFolderDecision,
       [](const Item& item) { return item.nestedRoot; }},
      {"done", done, BareDoneDecision,
       [](const Item& item) { return !item.folder && !item.placeholder; }},
  };

  std::printf("%zu items in %ls (sync root at depth %zu), median of %d rounds\n", items.size(),
              folder.c_str(), CountComponents(root), rounds);
  std::printf("%-18s %12s %12s %7s\n", "overlay", "IsMemberOf", "bare calls", "ratio");
  int wrong = 0;
  for (const auto& o : overlays) {
    const RoundFigures figures = AlternatingRounds(
        rounds, {[&](int round) {
                   const double start = Now();
                   for (const Item& item : items) {
                     const bool member = o.overlay->IsMemberOf(item.path.c_str(), 0) == S_OK;
                     // Round 0 warms the caches and checks the answers.
                     if (round == 0 && member != o.member(item)) {
                       ++wrong;
                       std::fprintf(stderr, "%s: wrong answer for %ls\n", o.name,
                                    item.path.c_str());
                     }
                   }
                   return Now() - start;
                 },
                 [&](int) {
                   const double start = Now();
                   for (const Item& item : items) o.bare(item);
                   return Now() - start;
                 }});
    std::printf("%-18s %9.1f ms %9.1f ms %7.2f\n", o.name, figures.medians[0] * 1000,
                figures.medians[1] * 1000, figures.ratio);
  }
  readOnly->Release();
  readWrite->Release();
  done->Release();
  if (wrong) std::fprintf(stderr, "%d wrong answers\n", wrong);
  return wrong ? 1 : 0;
}
