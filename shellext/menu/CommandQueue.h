// The command dictionaries of one menu command, in sending order. Built on
// the command's worker thread (never on Explorer's: the universal names may
// wait on the network), which delivers and frees it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "shellext/menu/MenuAction.h"
#include "sync/util/BencodedDict.h"

using CommandQueue = std::deque<std::unique_ptr<BencodedDict>>;

// The messages of action for the selected paths, in selection order: for
// Share one dictionary {"action" 7, "files" [...], "last" 1}; for the other
// actions one {"action", "path"} per path, "last" 1 on the final one only.
// Paths travel as the UTF-8 text of their universal names; a path that UTF-8
// cannot carry unchanged (an unpaired surrogate) is left out and logged, and
// "last" marks the last message that is sent.
std::unique_ptr<CommandQueue> MakeCommandQueue(MenuAction action,
                                               const std::vector<std::wstring>& paths);
