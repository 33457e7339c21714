#include "shellext/menu/CommandPipe.h"

#include <vector>

#include "shellext/menu/InstallLocation.h"
#include "sync/util/UniqueHandle.h"
#include "sync/util/utilexternal.h"

std::wstring GetCommandPipeName(int32_t scope) {
  if ((scope == 0 || scope == 1) && MutexExists(L"Local\\pipesynccmd_sync")) {
    return L"\\\\.\\pipe\\synccmd_sync";
  }
  if ((scope == 0 || scope == 2) && MutexExists(L"Global\\pipesynccmd_sync")) {
    return L"\\\\.\\pipe\\syncsvccmd_sync";
  }
  return std::wstring();
}

namespace {

// The user SID of a process token, or empty.
std::vector<BYTE> TokenUserSid(HANDLE process) {
  std::vector<BYTE> sid;
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return sid;
  UniqueHandle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size != 0 && GetTokenInformation(token.Get(), TokenUser, info.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    if (IsValidSid(user)) {
      const BYTE* bytes = static_cast<const BYTE*>(user);
      sid.assign(bytes, bytes + GetLengthSid(user));
    }
  }
  return sid;
}

bool IsExpectedImage(const std::wstring& image, HKEY root) {
  std::wstring location = GetInstallLocation(root);
  if (location.empty()) return false;
  return CompareStringOrdinal(image.c_str(), -1, DesktopAppPath(location).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

bool IsTrustedPipeServer(HANDLE pipe) {
  ULONG serverId = 0;
  if (!GetNamedPipeServerProcessId(pipe, &serverId)) return false;
  UniqueHandle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId));
  if (!server) return false;
  bool trusted = false;
  std::vector<BYTE> serverSid = TokenUserSid(server.Get());
  if (!serverSid.empty()) {
    std::vector<BYTE> ownSid = TokenUserSid(GetCurrentProcess());
    if (serverSid == ownSid) trusted = true;
    if (IsWellKnownSid(serverSid.data(), WinLocalSystemSid)) trusted = true;
  }
  if (!trusted) {
    wchar_t image[MAX_PATH + 1];
    DWORD length = MAX_PATH + 1;
    if (QueryFullProcessImageNameW(server.Get(), 0, image, &length)) {
      std::wstring path(image, length);
      trusted =
          IsExpectedImage(path, HKEY_CURRENT_USER) || IsExpectedImage(path, HKEY_LOCAL_MACHINE);
    }
  }
  return trusted;
}
