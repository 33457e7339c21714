#include "shellext/menu/CommandSender.h"

#include <windows.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "shellext/common/RefCountedObject.h"
#include "shellext/menu/CommandPipe.h"
#include "shellext/menu/InstallLocation.h"
#include "shellext/menu/PipeServerTrust.h"
#include "sync/util/Time.h"
#include "sync/util/UniqueHandle.h"
#include "sync/util/string/GrowBuffer.h"

namespace {

// Starts the per-user application without arguments; true when it runs.
bool StartDesktopApp() {
  std::wstring location = GetInstallLocation(HKEY_CURRENT_USER);
  // Without an install location the name would fall back to the drive's root
  // folder: start nothing rather than whatever lies there.
  if (location.empty()) return false;
  std::wstring exe = DesktopAppPath(location);
  DWORD attributes = GetFileAttributesW(exe.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // The application's own name, quoted, as its command line: it gets no
  // arguments and its path with spaces reads as one word.
  std::wstring quoted = L"\"" + exe + L"\"";
  std::vector<wchar_t> commandLine(quoted.begin(), quoted.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  UniqueHandle thread(process.hThread);
  UniqueHandle started(process.hProcess);
  return true;
}

bool TimeLeft(uint32_t start, const PipeWait& wait) {
  return GetUnixTime() - start < wait.limitSeconds;
}

// Opens the pipe for writing. The application may hold its mutex a moment
// before its pipe instance exists, or be serving another client: both are
// tried again until the wait ends rather than dropping the command.
HANDLE OpenPipe(const std::wstring& pipeName, uint32_t start, const PipeWait& wait) {
  for (;;) {
    // READ_CONTROL lets the peer check read the pipe's owner; a pipe whose
    // security grants only writing is still opened, its owner then unknown.
    HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    DWORD error = pipe == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_ACCESS_DENIED) {
      pipe = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      error = pipe == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
    if ((error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND) || !TimeLeft(start, wait)) {
      return INVALID_HANDLE_VALUE;
    }
    Sleep(wait.pollMilliseconds);
  }
}

void WriteMessages(HANDLE pipe, const CommandQueue& queue) {
  for (const std::unique_ptr<BencodedDict>& message : queue) {
    if (!message) continue;
    GrowBuffer text;
    text.Extend(4096, 1);
    text.size = 0;
    BencodedDict::Encode(&text, *message);
    if (text.size != 0) {
      DWORD written = 0;
      // A failed write does not stop the following messages.
      WriteFile(pipe, text.data, static_cast<DWORD>(text.size), &written, nullptr);
    }
    std::free(text.data);
  }
}

}  // namespace

void SendCommandQueue(std::wstring pipeName, std::unique_ptr<CommandQueue> queue, PipeWait wait) {
  uint32_t start = GetUnixTime();
  if (pipeName.empty()) {
    if (!StartDesktopApp()) return;
    start = GetUnixTime();
    for (;;) {
      Sleep(wait.pollMilliseconds);
      pipeName = GetCommandPipeName(1);
      if (!pipeName.empty()) break;
      if (!TimeLeft(start, wait)) return;
    }
  }
  UniqueHandle pipe(OpenPipe(pipeName, start, wait));
  if (!pipe) return;
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (IsTrustedPipeServer(pipe.Get()) &&
      SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr) && queue) {
    WriteMessages(pipe.Get(), *queue);
  }
}

void CommandSenderThread(std::wstring pipeName, std::unique_ptr<CommandQueue> queue) {
  RefCountedObject alive;
  SendCommandQueue(std::move(pipeName), std::move(queue), PipeWait());
}

void MenuCommandThread(std::wstring pipeName, MenuAction action,
                       std::shared_ptr<const std::vector<std::wstring>> paths) {
  // One count for the whole worker, the building of its messages included.
  RefCountedObject alive;
  // Nothing may leave a thread of Explorer's process: it would end it.
  try {
    std::unique_ptr<CommandQueue> queue = MakeCommandQueue(action, *paths);
    paths.reset();
    SendCommandQueue(std::move(pipeName), std::move(queue), PipeWait());
  } catch (const std::bad_alloc&) {
  }
}

namespace {

// What one worker is handed, on the heap, and the module reference it gives
// back last.
struct MenuCommandWork {
  std::wstring pipeName;
  MenuAction action;
  std::shared_ptr<const std::vector<std::wstring>> paths;
  HMODULE module;
};

DWORD WINAPI RunMenuCommand(void* parameter) {
  auto* work = static_cast<MenuCommandWork*>(parameter);
  const HMODULE module = work->module;
  try {
    MenuCommandThread(std::move(work->pipeName), work->action, std::move(work->paths));
  } catch (...) {
    // An exception out of a thread's start ends the host process.
  }
  delete work;
  // The reference is dropped and the thread ended in one call, outside this
  // module: when it was the last one, the module is unmapped under no code
  // of its own.
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace

bool StartCommandSender(const std::wstring& pipeName, MenuAction action,
                        std::shared_ptr<const std::vector<std::wstring>> paths) {
  // A host may free the DLL as soon as it has released the handler (a file
  // dialog's thread ends with CoUninitialize, which frees the DLLs it loaded
  // whether or not they export DllCanUnloadNow), while the worker may still
  // wait for the pipe for 30 s. The worker holds the module from here, on the
  // caller's thread, to its last instruction. No std::thread: its start and
  // end run library code linked into this module, after that reference
  // would be gone.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunMenuCommand), &module)) {
    return false;
  }
  std::unique_ptr<MenuCommandWork> work;
  try {
    work.reset(new MenuCommandWork{pipeName, action, std::move(paths), module});
  } catch (const std::bad_alloc&) {
    FreeLibrary(module);
    return false;
  }
  HANDLE thread = CreateThread(nullptr, 0, RunMenuCommand, work.get(), 0, nullptr);
  if (!thread) {
    FreeLibrary(module);
    return false;
  }
  work.release();
  // Detached: nobody waits for the worker.
  CloseHandle(thread);
  return true;
}
