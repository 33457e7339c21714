// What the desktop application offers: a pipe and the mutex that announces
// it; records every message of one client. Options make it a byte-type pipe
// or one that is busy with another client for a while.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

// The desktop application's pipes and the mutexes that announce them.
inline constexpr wchar_t kUserPipe[] = L"\\\\.\\pipe\\synccmd_sync";
inline constexpr wchar_t kServicePipe[] = L"\\\\.\\pipe\\syncsvccmd_sync";
inline constexpr wchar_t kUserMutex[] = L"Local\\pipesynccmd_sync";
inline constexpr wchar_t kServiceMutex[] = L"Global\\pipesynccmd_sync";

struct PipeServerOptions {
  DWORD pipeDelayMs = 0;  // the mutex exists that long before the pipe
  bool byteType = false;  // a byte-type pipe instead of a message-type one
  DWORD busyMs = 0;       // the only instance serves another client this long first
};

class CommandPipeServer {
 public:
  CommandPipeServer(const wchar_t* pipeName, const wchar_t* mutexName,
                    PipeServerOptions options = {})
      : pipeName_(pipeName), options_(options) {
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName);
    connected_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      if (options_.pipeDelayMs == 0) CreatePipe();
      HANDLE other = INVALID_HANDLE_VALUE;
      if (options_.busyMs != 0) {
        other =
            CreateFileW(pipeName_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      }
      SetEvent(ready);
      if (options_.pipeDelayMs != 0) {
        Sleep(options_.pipeDelayMs);
        CreatePipe();
      }
      if (other != INVALID_HANDLE_VALUE) {
        Sleep(options_.busyMs);
        CloseHandle(other);
        DisconnectNamedPipe(pipe_);
      }
      Serve();
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~CommandPipeServer() {
    Finish();
    CloseHandle(connected_);
    if (mutex_) CloseHandle(mutex_);
  }
  CommandPipeServer(const CommandPipeServer&) = delete;
  CommandPipeServer& operator=(const CommandPipeServer&) = delete;

  // Ends the server once the client is gone (or never came); true when a
  // client had connected.
  bool Finish() {
    if (!thread_.joinable()) return sawClient_;
    sawClient_ = WaitForSingleObject(connected_, 2000) == WAIT_OBJECT_0;
    if (!sawClient_) {
      // Nobody came: a connection of our own ends the wait.
      HANDLE client =
          CreateFileW(pipeName_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    }
    thread_.join();
    return sawClient_;
  }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  void CreatePipe() {
    const DWORD type = options_.byteType ? PIPE_TYPE_BYTE | PIPE_READMODE_BYTE
                                         : PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
    pipe_ = CreateNamedPipeW(pipeName_.c_str(), PIPE_ACCESS_INBOUND, type | PIPE_WAIT, 1, 0, 65536,
                             0, nullptr);
  }
  void Serve() {
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    if (ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      SetEvent(connected_);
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
  HANDLE connected_ = nullptr;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  bool sawClient_ = false;
  std::thread thread_;
  std::vector<std::string> messages_;
};
