// Stands in for the desktop application in the command sender's tests. It is
// copied as "Talvero Vove.exe" into a scratch install folder and started by
// the code under test without arguments, so it takes its orders from a file
// beside it and leaves its records there:
//   standin-mode.txt  "idle": record the start, never open a pipe
//   commandline.bin   its command line (UTF-16)
//   received.bin      each pipe message as "<length>:<bytes>", written once
//                     the client has closed the pipe
// It ends once its client has gone, an idle one after 5 s, and any
// standin::kLifeMs after its start at the latest.
#include <windows.h>

#include <string>

#include "tests/support/StandIn.h"

namespace {

std::wstring Folder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

void WriteWhole(const std::wstring& path, const void* data, size_t size) {
  std::wstring temp = path + L".tmp";
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

DWORD WINAPI Watchdog(void*) {
  Sleep(standin::kLifeMs);
  ExitProcess(3);
}

}  // namespace

int main() {
  CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
  std::wstring folder = Folder();
  const wchar_t* commandLine = GetCommandLineW();
  WriteWhole(folder + L"commandline.bin", commandLine, wcslen(commandLine) * sizeof(wchar_t));

  char mode[16] = {};
  HANDLE modeFile = CreateFileW((folder + L"standin-mode.txt").c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (modeFile != INVALID_HANDLE_VALUE) {
    DWORD read = 0;
    ReadFile(modeFile, mode, sizeof(mode) - 1, &read, nullptr);
    CloseHandle(modeFile);
  }
  if (std::string(mode).rfind("idle", 0) == 0) {
    Sleep(5000);
    return 0;
  }

  // The pipe exists before the mutex that tells clients so.
  HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\synccmd_sync", PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 65536,
                                 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return 1;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\pipesynccmd_sync");
  // A client that connected, wrote and closed before this call leaves
  // ERROR_NO_DATA, its messages still waiting in the pipe.
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED &&
      GetLastError() != ERROR_NO_DATA) {
    return 2;
  }
  std::string record;
  static char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr)) break;
    record += std::to_string(read) + ":" + std::string(buffer, read);
  }
  WriteWhole(folder + L"received.bin", record.data(), record.size());
  CloseHandle(mutex);
  CloseHandle(pipe);
  return 0;
}
