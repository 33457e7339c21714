// Times the sync-state lookup that Explorer's icon and menu queries make for
// every item they show: FindSyncFolderRoot and ReadFolderType for a file ten
// folders deep inside a sync root. The baseline is what no lookup can avoid:
// the same number of bare GetFileAttributesW calls plus one read of the
// folder-type record. Prints both and their ratio.
//
// Then the root search alone over paths of 1, 16, 256, 4,096 and 16,001
// components (the last about as long as a path can be) with no root on
// them, so that every prefix is asked: against the same attribute probes
// made in place in one buffer, which is all the platform must be asked.
//
// Usage: SyncMarkerBench [iterations] [largest depth]   (depths above it are
// left out)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/SyncFolderRoot.h"
#include "sync/fs/util/PathVector.h"
#include "tests/support/ScratchFolder.h"

namespace {

volatile size_t sink = 0;

// Every prefix of path asked for its "\.sync\ID" by writing the marker's
// name after the prefix in one buffer and putting the text back.
void BareProbes(std::wstring& buffer, size_t length) {
  static const wchar_t kMarker[] = L"\\.sync\\ID";
  const size_t markerLength = wcslen(kMarker);
  wchar_t saved[16];
  for (size_t end = buffer.find(L'\\', 6);; end = buffer.find(L'\\', end + 1)) {
    if (end == std::wstring::npos || end > length) end = length;
    wmemcpy(saved, &buffer[end], markerLength + 1);
    wmemcpy(&buffer[end], kMarker, markerLength + 1);
    sink += GetFileAttributesW(buffer.c_str());
    wmemcpy(&buffer[end], saved, markerLength + 1);
    if (end == length) return;
  }
}

// The root search along paths that hold no root: "\\?\C:" and depth - 1
// components below it.
void DeepSearches(size_t largest) {
  const std::wstring name = L"SyncMarkerBench-none";
  const std::wstring top = L"\\\\?\\C:\\" + name;
  if (GetFileAttributesW(top.c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::printf("C:\\%ls exists; no deep searches\n", name.c_str());
    return;
  }
  std::printf("\n%-10s %14s %14s %7s\n", "components", "root search", "bare probes", "ratio");
  for (size_t depth : {1u, 16u, 256u, 4096u, 16001u}) {
    if (depth > largest) break;
    std::wstring path = L"\\\\?\\C:";
    if (depth > 1) path += L"\\" + name;
    for (size_t count = 2; count < depth; ++count) path += L"\\x";
    const int repeats = depth >= 4096 ? 1 : static_cast<int>(4096 / depth);
    double start = Now();
    for (int i = 0; i < repeats; ++i) {
      if (!FindSyncFolderRoot(path).empty()) std::printf("found a root on %zu\n", depth);
    }
    const double search = (Now() - start) / repeats;
    std::wstring buffer = path + std::wstring(16, L'\0');
    start = Now();
    for (int i = 0; i < repeats; ++i) BareProbes(buffer, path.size());
    const double bare = (Now() - start) / repeats;
    std::printf("%-10zu %11.1f us %11.1f us %7.2f\n", depth, search * 1e6, bare * 1e6,
                search / bare);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? atoi(argv[1]) : 2000;
  const size_t largest = argc > 2 ? static_cast<size_t>(atoll(argv[2])) : 16001;

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring root =
      std::wstring(temp) + L"SyncMarkerBench-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\.sync").c_str(), nullptr);
  ScratchFolder::WriteBytes(root + L"\\.sync\\ID", "id");
  ScratchFolder::WriteBytes(root + L"\\.sync\\FolderType", "d4:modei1e5:owner3:bob4:typei2ee");
  std::wstring file = root;
  for (int depth = 1; depth <= 10; ++depth) {
    file += L"\\d" + std::to_wstring(depth);
    CreateDirectoryW(file.c_str(), nullptr);
  }
  file += L"\\file.txt";
  ScratchFolder::WriteBytes(file, "content");

  // The probes the search makes: every prefix down to the root.
  PathVector components(root, L'\\');
  std::vector<std::wstring> probes;
  for (size_t i = 1; i <= components.size(); ++i) {
    probes.push_back(components.ToString(L'\\', i) + L"\\.sync\\ID");
  }
  const std::wstring record = root + L"\\.sync\\FolderType";

  // Warm both paths once.
  FolderTypeInfo check;
  if (FindSyncFolderRoot(file) != root || !ReadFolderType(root, check) || check.type != 2) {
    std::printf("lookup gave a wrong answer\n");
    ScratchFolder::RemoveTree(root);
    return 1;
  }

  double start = Now();
  for (int i = 0; i < iterations; ++i) {
    FolderTypeInfo info;
    ReadFolderType(FindSyncFolderRoot(file), info);
  }
  const double lookup = (Now() - start) / iterations;

  start = Now();
  for (int i = 0; i < iterations; ++i) {
    for (const std::wstring& probe : probes) GetFileAttributesW(probe.c_str());
    HANDLE handle = CreateFileW(record.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char buffer[256];
    DWORD got = 0;
    ReadFile(handle, buffer, sizeof(buffer), &got, nullptr);
    CloseHandle(handle);
  }
  const double baseline = (Now() - start) / iterations;

  std::printf("FindSyncFolderRoot + ReadFolderType: %.1f us per lookup (%zu attribute probes)\n",
              lookup * 1e6, probes.size());
  std::printf("baseline (%zu GetFileAttributesW + one file read): %.1f us\n", probes.size(),
              baseline * 1e6);
  std::printf("ratio: %.2f\n", lookup / baseline);
  ScratchFolder::RemoveTree(root);
  DeepSearches(largest);
  return 0;
}
