#include "shellext/menu/CommandQueue.h"

#include "sync/util/TextConversion.h"
#include "sync/util/utilexternal.h"

namespace {

BencodedDict UniversalNameValue(const std::wstring& path) {
  std::string utf8 = ToUtf8(GetUniversalName(path.c_str()).c_str());
  BencodedDict value;
  value.SetString(utf8.data(), utf8.size());
  return value;
}

}  // namespace

std::unique_ptr<CommandQueue> MakeCommandQueue(MenuAction action,
                                               const std::vector<std::wstring>& paths) {
  auto queue = std::make_unique<CommandQueue>();
  if (action == MenuAction::Share) {
    auto message = std::make_unique<BencodedDict>();
    message->MakeDictionary();
    message->InsertInt("action", static_cast<int32_t>(action));
    message->InsertInt("last", 1);
    BencodedDict files;
    files.MakeList();
    BencodedDict* list = message->Insert("files", files);
    for (const std::wstring& path : paths) {
      BencodedDict item = UniversalNameValue(path);
      list->AppendItem(item);
    }
    queue->push_back(std::move(message));
    return queue;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    auto message = std::make_unique<BencodedDict>();
    message->MakeDictionary();
    message->InsertInt("action", static_cast<int32_t>(action));
    BencodedDict path = UniversalNameValue(paths[i]);
    message->Insert("path", path);
    if (i + 1 == paths.size()) message->InsertInt("last", 1);
    queue->push_back(std::move(message));
  }
  return queue;
}
