#include "shellext/menu/PipeServerTrust.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>

#include <cstdio>

#include "support/CommandPipeServer.h"

namespace {

struct TrustCase {
  const char* name;
  PipeServerFacts facts;
  bool trusted;
};

constexpr ServerAccount kUnknown = ServerAccount::Unknown;

// A standard user's Explorer can read the token of its own processes only:
// a service is recognised by its session or by its pipe's owner.
TEST(IsTrustedServerTest, DecidesByWhatAStandardUserCanLearn) {
  const TrustCase cases[] = {
      {"same user", {ServerAccount::SameUser, false, false, false}, true},
      {"LocalSystem, token readable", {ServerAccount::LocalSystem, false, false, false}, true},
      {"service in session 0, token unreadable", {kUnknown, true, false, false}, true},
      {"pipe owned by LocalSystem, token unreadable", {kUnknown, false, true, false}, true},
      {"installed application, token unreadable", {kUnknown, false, false, true}, true},
      {"nothing known", {kUnknown, false, false, false}, false},
      {"another user", {ServerAccount::OtherUser, false, false, false}, false},
      {"another user running the installed image",
       {ServerAccount::OtherUser, false, false, true},
       false},
      {"another user in session 0", {ServerAccount::OtherUser, true, true, false}, false},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsTrustedServer(c.facts), c.trusted);
  }
}

// The real calls on a pipe of this process. Wine runs every process as one
// user, so another account's server cannot be made here; the table above
// holds those cases. Wine 8 answers the server's process id and session (1)
// but not the pipe's owner (GetSecurityInfo fails): the owner fact is
// checked on Windows only.
TEST(ReadPipeServerFactsTest, OwnServerIsTheSameUser) {
  const wchar_t kPipe[] = L"\\\\.\\pipe\\vove-trust-probe";
  CommandPipeServer server(kPipe, L"Local\\vove-trust-probe");
  HANDLE client =
      CreateFileW(kPipe, GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  const PipeServerFacts facts = ReadPipeServerFacts(client);
  EXPECT_EQ(facts.account, ServerAccount::SameUser);
  EXPECT_FALSE(facts.installedImage);
  EXPECT_FALSE(facts.pipeOwnedBySystem);
  EXPECT_TRUE(IsTrustedPipeServer(client));
  // What the platform answers for the service facts (Wine: see the output).
  ULONG session = 0;
  const BOOL sessionKnown = GetNamedPipeServerSessionId(client, &session);
  RecordProperty("server_session_known", sessionKnown ? 1 : 0);
  std::printf("GetNamedPipeServerSessionId: %s (session %lu)\n",
              sessionKnown ? "answered" : "failed", static_cast<unsigned long>(session));
  EXPECT_EQ(facts.sessionZero, sessionKnown && session == 0);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD ownerStatus = GetSecurityInfo(client, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                            &owner, nullptr, nullptr, nullptr, &descriptor);
  std::printf("GetSecurityInfo (pipe owner): %s\n",
              ownerStatus == ERROR_SUCCESS && owner ? "answered" : "failed");
  if (descriptor) LocalFree(descriptor);
  CloseHandle(client);
  server.Finish();
}

}  // namespace
