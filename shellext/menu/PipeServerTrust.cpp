/*
 * Decides whether the process at the other end of a pipe is accepted, keeping the gathering of
 * facts apart from the decision. ReadPipeServerFacts asks the pipe first and then the server
 * process, and a query that fails leaves its fact at the default. IsTrustedServer then judges the
 * filled record alone, without system calls.
 */
#include "shellext/menu/PipeServerTrust.h"

#include <aclapi.h>

#include <string>
#include <vector>

#include "shellext/menu/InstallLocation.h"
#include "sync/util/UniqueHandle.h"

namespace {

// The user SID of a process token, or empty when the token cannot be read: a
// standard user cannot open the token of a service or of another user.
std::vector<BYTE> TokenUserSid(HANDLE process) {
  std::vector<BYTE> sid;
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return sid;
  UniqueHandle token(opened);
  DWORD size = 0;
  // The first call only asks for the size, as the SID's length varies; a size of 0 means there is
  // nothing to read.
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (size != 0 && GetTokenInformation(token.Get(), TokenUser, info.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    if (IsValidSid(user)) {
      const BYTE* bytes = static_cast<const BYTE*>(user);
      // The SID lies inside info, which ends with this function, so its bytes are copied out.
      sid.assign(bytes, bytes + GetLengthSid(user));
    }
  }
  return sid;
}

ServerAccount AccountOf(HANDLE server) {
  std::vector<BYTE> serverSid = TokenUserSid(server);
  if (serverSid.empty()) return ServerAccount::Unknown;
  // Tested before the comparison with this process's user, so a LocalSystem server is reported as
  // LocalSystem even when this process runs as that account too.
  if (IsWellKnownSid(serverSid.data(), WinLocalSystemSid)) return ServerAccount::LocalSystem;
  std::vector<BYTE> ownSid = TokenUserSid(GetCurrentProcess());
  if (!ownSid.empty() && serverSid == ownSid) return ServerAccount::SameUser;
  return ServerAccount::OtherUser;
}

bool IsOwnedBySystem(HANDLE pipe) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool system = owner && IsValidSid(owner) && IsWellKnownSid(owner, WinLocalSystemSid);
  // The owner pointer points into the descriptor, so it is examined before this release and not
  // used after it.
  LocalFree(descriptor);
  return system;
}

bool IsExpectedImage(const std::wstring& image, HKEY root) {
  std::wstring location = GetInstallLocation(root);
  if (location.empty()) return false;
  // The whole paths are compared, ignoring case and without locale rules.
  return CompareStringOrdinal(image.c_str(), -1, DesktopAppPath(location).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

bool IsInstalledImage(HANDLE server) {
  wchar_t image[MAX_PATH + 1];
  // Going in, the length counts the buffer with its terminator; coming out, it counts the path
  // without it.
  DWORD length = MAX_PATH + 1;
  if (!QueryFullProcessImageNameW(server, 0, image, &length)) return false;
  const std::wstring path(image, length);
  return IsExpectedImage(path, HKEY_CURRENT_USER) || IsExpectedImage(path, HKEY_LOCAL_MACHINE);
}

}  // namespace

bool IsTrustedServer(const PipeServerFacts& facts) {
  switch (facts.account) {
    case ServerAccount::SameUser:
    case ServerAccount::LocalSystem:
      return true;
    case ServerAccount::OtherUser:
      return false;
    case ServerAccount::Unknown:
      // Only an unreadable account gets to the weaker facts below, where any one is enough:
      // Unknown with session 0 is accepted.
      break;
  }
  return facts.sessionZero || facts.pipeOwnedBySystem || facts.installedImage;
}

PipeServerFacts ReadPipeServerFacts(HANDLE pipe) {
  PipeServerFacts facts;
  ULONG session = 0;
  facts.sessionZero = GetNamedPipeServerSessionId(pipe, &session) && session == 0;
  facts.pipeOwnedBySystem = IsOwnedBySystem(pipe);
  ULONG serverId = 0;
  // Returning here keeps the session and owner facts already learnt.
  if (!GetNamedPipeServerProcessId(pipe, &serverId)) return facts;
  UniqueHandle server(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId));
  if (!server) return facts;
  facts.account = AccountOf(server.Get());
  facts.installedImage = IsInstalledImage(server.Get());
  return facts;
}

bool IsTrustedPipeServer(HANDLE pipe) { return IsTrustedServer(ReadPipeServerFacts(pipe)); }
