// The worker thread that delivers one menu command's messages to the desktop
// application, starting a per-user application first when no pipe exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shellext/menu/CommandQueue.h"

// How long the worker waits for the application's pipe.
struct PipeWait {
  uint32_t pollMilliseconds = 100;
  uint32_t limitSeconds = 30;
};

// Body of the worker: an empty pipeName starts "Talvero Vove.exe" from the
// per-user install location and waits for the per-user pipe; then every
// dictionary of the queue is written as one pipe message, front to back.
// Nothing is read back and every failure is silent.
void CommandSenderThread(std::wstring pipeName, std::unique_ptr<CommandQueue> queue);

// The same with another wait (tests only; the product waits as PipeWait says).
void SendCommandQueue(std::wstring pipeName, std::unique_ptr<CommandQueue> queue, PipeWait wait);

// Body of the worker of one menu command: the messages of action for the
// paths (MakeCommandQueue: the universal names of paths on network drives
// are asked for here, off the caller's thread), then delivered as
// CommandSenderThread does. It counts as one live object from its start to
// its end, the building of the messages included. A command that cannot be
// built for lack of memory is lost, like any delivery failure.
void MenuCommandThread(std::wstring pipeName, MenuAction action,
                       std::shared_ptr<const std::vector<std::wstring>> paths);

// Starts MenuCommandThread on a detached thread; false (the command lost)
// when no thread could be started. The caller's thread only takes a
// reference on the module that holds this code and hands the paths over;
// the worker gives the reference back as its very last act, so a host that
// frees the DLL while a command is under way does not unmap it under the
// worker, and the DLL still unloads once the last command is done.
bool StartCommandSender(const std::wstring& pipeName, MenuAction action,
                        std::shared_ptr<const std::vector<std::wstring>> paths);
