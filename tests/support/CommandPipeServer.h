// What the desktop application offers: a pipe and the mutex that announces
// it; records every message of one client. Options make it a byte-type pipe,
// one that appears only after its mutex, one that is busy with another
// client for a while, or one that waits for its client only when told. Its thread is a plain Win32
// one: a test that counts what the process holds sees nothing of the C++ runtime's threads.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The desktop application's pipes and the mutexes that announce them.
inline constexpr wchar_t kUserPipe[] = L"\\\\.\\pipe\\synccmd_sync";
inline constexpr wchar_t kServicePipe[] = L"\\\\.\\pipe\\syncsvccmd_sync";
inline constexpr wchar_t kUserMutex[] = L"Local\\pipesynccmd_sync";
inline constexpr wchar_t kServiceMutex[] = L"Global\\pipesynccmd_sync";

// How long a test waits for a client it expects: a command's worker waits up
// to 30 s for the pipe, so only a client that never comes takes longer.
inline constexpr DWORD kClientLimitMs = 60000;

struct PipeServerOptions {
  DWORD pipeDelayMs = 0;         // the mutex exists that long before the pipe
  bool byteType = false;         // a byte-type pipe instead of a message-type one
  DWORD busyMs = 0;              // the only instance serves another client this long first
  bool pipeOnRequest = false;    // the pipe is made only at Proceed (or at the end)
  bool listenOnRequest = false;  // the pipe is there, its client waited for only at Proceed
};

class CommandPipeServer {
 public:
  CommandPipeServer(const wchar_t* pipeName, const wchar_t* mutexName,
                    PipeServerOptions options = {})
      : pipeName_(pipeName), options_(options) {
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName);
    request_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Made before the sender can look, so that it finds the pipe busy.
    if (!Delayed()) CreatePipeAndOther();
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~CommandPipeServer() {
    FinishWithoutWaiting();
    CloseHandle(request_);
    if (mutex_) CloseHandle(mutex_);
  }
  CommandPipeServer(const CommandPipeServer&) = delete;
  CommandPipeServer& operator=(const CommandPipeServer&) = delete;

  // Makes the pipe of a pipeOnRequest server; a listenOnRequest one starts
  // waiting for its client.
  void Proceed() { SetEvent(request_); }

  // Ends the server once its client has come and gone; true when a client
  // had connected. Waits for the client up to kClientLimitMs.
  bool Finish() { return End(kClientLimitMs); }

  // Ends the server at once, for a test that knows no client is under way
  // (its sender has returned, or none was started); true when a client had
  // connected all the same.
  bool FinishWithoutWaiting() { return End(0); }

  const std::vector<std::string>& messages() const { return messages_; }

 private:
  bool Delayed() const { return options_.pipeDelayMs != 0 || options_.pipeOnRequest; }

  bool End(DWORD clientWaitMs) {
    if (!thread_) return sawClient_;
    SetEvent(request_);
    bool own = false;
    if (WaitForSingleObject(thread_, clientWaitMs) == WAIT_TIMEOUT) own = ConnectOwnClient();
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    sawClient_ = clientCame_ && !own;
    return sawClient_;
  }

  // Ends the server's wait with a connection of its own; false when a client
  // holds the one instance already (it may have written and gone before the
  // server waited), which ends the server once the server has read it.
  bool ConnectOwnClient() {
    for (;;) {
      HANDLE own =
          CreateFileW(pipeName_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (own != INVALID_HANDLE_VALUE) {
        CloseHandle(own);
        return true;
      }
      if (GetLastError() == ERROR_PIPE_BUSY) return false;
      // No pipe yet (a delayed one) or none at all (the thread then ends).
      if (WaitForSingleObject(thread_, 10) == WAIT_OBJECT_0) return false;
    }
  }

  // The pipe, and the other client that keeps it busy when asked.
  void CreatePipeAndOther() {
    const DWORD type = options_.byteType ? PIPE_TYPE_BYTE | PIPE_READMODE_BYTE
                                         : PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
    pipe_ = CreateNamedPipeW(pipeName_.c_str(), PIPE_ACCESS_INBOUND, type | PIPE_WAIT, 1, 0, 65536,
                             0, nullptr);
    if (pipe_ != INVALID_HANDLE_VALUE && options_.busyMs != 0) {
      other_ = CreateFileW(pipeName_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
  }

  static DWORD WINAPI Run(void* server) {
    static_cast<CommandPipeServer*>(server)->Serve();
    return 0;
  }

  void Serve() {
    if (options_.pipeDelayMs != 0) Sleep(options_.pipeDelayMs);
    if (options_.pipeOnRequest) WaitForSingleObject(request_, INFINITE);
    if (Delayed()) CreatePipeAndOther();
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    if (options_.listenOnRequest) WaitForSingleObject(request_, INFINITE);
    if (other_ != INVALID_HANDLE_VALUE) {
      Sleep(options_.busyMs);
      CloseHandle(other_);
      DisconnectNamedPipe(pipe_);
    }
    // A client that connected, wrote and closed before this call leaves
    // ERROR_NO_DATA, its messages still waiting in the pipe.
    const bool connected = ConnectNamedPipe(pipe_, nullptr) ||
                           GetLastError() == ERROR_PIPE_CONNECTED ||
                           GetLastError() == ERROR_NO_DATA;
    if (connected) {
      clientCame_ = true;
      std::vector<char> buffer(65536);
      for (;;) {
        DWORD read = 0;
        if (!ReadFile(pipe_, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
          break;
        messages_.emplace_back(buffer.data(), read);
      }
    }
    CloseHandle(pipe_);
  }

  std::wstring pipeName_;
  PipeServerOptions options_;
  HANDLE mutex_ = nullptr;
  HANDLE request_ = nullptr;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE other_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  bool clientCame_ = false;
  bool sawClient_ = false;
  std::vector<std::string> messages_;
};
