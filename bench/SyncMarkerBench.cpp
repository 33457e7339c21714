// Times the sync-state lookup that Explorer's icon and menu queries make for
// every item they show: FindSyncFolderRoot and ReadFolderType for a file ten
// folders deep inside a sync root. The baseline is what no lookup can avoid:
// the same number of bare GetFileAttributesW calls plus one read of the
// folder-type record. Prints both and their ratio.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "shellext/common/FolderTypeInfo.h"
#include "shellext/common/SyncFolderRoot.h"
#include "sync/fs/util/PathVector.h"
#include "tests/support/ScratchFolder.h"

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? atoi(argv[1]) : 2000;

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
  return 0;
}
