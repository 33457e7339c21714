// Whether the process behind the command pipe may receive the user's paths.
// Any local process may create a pipe of the application's name first, so
// the sender checks its peer with what a standard user can learn about it.
#pragma once

#include <windows.h>

// Who the server's process token says it runs as.
enum class ServerAccount {
  Unknown,      // its process or token cannot be read (another account's, a service's)
  SameUser,     // this process's user
  LocalSystem,  // the service account
  OtherUser,    // any other account
};

// The facts the decision rests on, each false or Unknown when it could not
// be learnt.
struct PipeServerFacts {
  ServerAccount account = ServerAccount::Unknown;
  bool sessionZero = false;        // the server runs in session 0, where only services run
  bool pipeOwnedBySystem = false;  // the pipe object's owner is LocalSystem
  bool installedImage = false;     // its image is "Talvero Vove.exe" of an install location
};

// Trusted: a server of this user or of LocalSystem; a service (session 0, or
// a pipe that LocalSystem owns); the installed application's image. A server
// whose token shows another account is refused, whatever else holds.
bool IsTrustedServer(const PipeServerFacts& facts);

// Learns the facts of the server at the client end of pipe. The owner is
// read only when the handle was opened with READ_CONTROL.
PipeServerFacts ReadPipeServerFacts(HANDLE pipe);

// IsTrustedServer of ReadPipeServerFacts.
bool IsTrustedPipeServer(HANDLE pipe);
