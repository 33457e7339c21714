#include "shellext/menu/CommandQueue.h"

#include <windows.h>

#include "shellext/common/Logger.h"
#include "shellext/menu/UniversalNames.h"

namespace {

// The UTF-8 text of name; false when UTF-8 cannot carry it unchanged (an
// unpaired surrogate would turn into U+FFFD, a name of another file).
bool InUtf8(const std::wstring& name, std::string* utf8) {
  // Sized and converted with the NUL, which is then dropped.
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.c_str(), -1, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return false;
  utf8->resize(static_cast<size_t>(size));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.c_str(), -1, &(*utf8)[0], size,
                          nullptr, nullptr) != size) {
    return false;
  }
  utf8->resize(static_cast<size_t>(size) - 1);
  return true;
}

BencodedDict StringValue(const std::string& text) {
  BencodedDict value;
  value.SetString(text.data(), text.size());
  return value;
}

}  // namespace

std::unique_ptr<CommandQueue> MakeCommandQueue(MenuAction action,
                                               const std::vector<std::wstring>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  UniversalNames universal;
  for (const std::wstring& path : paths) {
    std::string utf8;
    if (!InUtf8(universal.Of(path), &utf8)) {
      Log(L"Context menu: path not sent, UTF-8 cannot carry it: %s", path.c_str());
      continue;
    }
    names.push_back(std::move(utf8));
  }
  auto queue = std::make_unique<CommandQueue>();
  if (action == MenuAction::Share) {
    auto message = std::make_unique<BencodedDict>();
    message->MakeDictionary();
    message->InsertInt("action", static_cast<int32_t>(action));
    message->InsertInt("last", 1);
    BencodedDict files;
    files.MakeList();
    BencodedDict* list = message->Insert("files", files);
    for (const std::string& name : names) {
      BencodedDict item = StringValue(name);
      list->AppendItem(item);
    }
    queue->push_back(std::move(message));
    return queue;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    auto message = std::make_unique<BencodedDict>();
    message->MakeDictionary();
    message->InsertInt("action", static_cast<int32_t>(action));
    BencodedDict path = StringValue(names[i]);
    message->Insert("path", path);
    // "last" goes on the last message actually sent.
    if (i + 1 == names.size()) message->InsertInt("last", 1);
    queue->push_back(std::move(message));
  }
  return queue;
}
