#include "shellext/menu/CommandQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BencodeText.h"

namespace {

std::vector<std::string> Encoded(MenuAction action, const std::vector<std::wstring>& paths) {
  std::unique_ptr<CommandQueue> queue = MakeCommandQueue(action, paths);
  std::vector<std::string> messages;
  // Queue order is kept, so a message out of place fails the comparison just as a wrong byte does.
  for (const auto& message : *queue) messages.push_back(EncodeToString(*message));
  return messages;
}

struct QueueCase {
  MenuAction action;
  std::vector<std::wstring> paths;
  std::vector<std::string> messages;
};

TEST(CommandQueueTest, MessagesAreTheWireBytes) {
  const QueueCase cases[] = {
      {MenuAction::RemoveFromThisDevice,
       {L"C:\\Data\\a.txt", L"C:\\Data\\b"},
       {"d6:actioni5e4:path13:C:\\Data\\a.txte", "d6:actioni5e4:lasti1e4:path9:C:\\Data\\be"}},
      {MenuAction::Share,
       {L"C:\\Data\\a.txt", L"C:\\Data\\b"},
       {"d6:actioni7e5:filesl13:C:\\Data\\a.txt9:C:\\Data\\be4:lasti1ee"}},
      {MenuAction::SyncToThisDevice,
       {L"C:\\Data\\c.pdf.tvls"},
       {"d6:actioni3e4:lasti1e4:path18:C:\\Data\\c.pdf.tvlse"}},
      {MenuAction::CancelReceiving,
       {L"C:\\Data\\c.pdf.tvls"},
       {"d6:actioni4e4:lasti1e4:path18:C:\\Data\\c.pdf.tvlse"}},
      {MenuAction::RemoveFromAllDevices,
       {L"C:\\Data\\a.txt"},
       {"d6:actioni6e4:lasti1e4:path13:C:\\Data\\a.txte"}},
      // The length prefix counts UTF-8 bytes: 15 characters, 17 bytes.
      {MenuAction::RemoveFromThisDevice,
       {L"C:\\Data\\\u00e9t\u00e9.txt"},
       {"d6:actioni5e4:lasti1e4:path17:C:\\Data\\\xc3\xa9t\xc3\xa9.txte"}},
      {MenuAction::Share, {}, {"d6:actioni7e5:filesle4:lasti1ee"}},
      // Local and UNC paths are universal as they stand.
      {MenuAction::Share,
       {L"c:\\a", L"\\\\?\\C:\\b", L"\\\\server\\share\\c", L"rel\\d"},
       {"d6:actioni7e5:filesl4:c:\\a8:\\\\?\\C:\\b16:\\\\server\\share\\c5:rel\\de4:lasti1ee"}},
      {MenuAction::RemoveFromThisDevice, {}, {}},
  };
  for (const QueueCase& c : cases) {
    EXPECT_EQ(Encoded(c.action, c.paths), c.messages) << static_cast<int>(c.action);
  }
}

TEST(CommandQueueTest, OnlyTheLastOfManyPathsCarriesLast) {
  std::vector<std::wstring> paths = {L"C:\\x\\1", L"C:\\x\\2", L"C:\\x\\3"};
  std::unique_ptr<CommandQueue> queue = MakeCommandQueue(MenuAction::RemoveFromThisDevice, paths);
  // Must stop the test on a mismatch, as the loop indexes three messages.
  ASSERT_EQ(queue->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const BencodedDict& message = *(*queue)[i];
    EXPECT_EQ(message.GetInt("action"), 5);
    ASSERT_NE(message.Find("path"), nullptr);
    EXPECT_EQ(message.Find("path")->GetText(), paths[i]);
    EXPECT_EQ(message.Find("last") != nullptr, i == 2) << i;
  }
}

// A path with an unpaired surrogate has no UTF-8 form: sent, it would name
// another file. It is left out, and "last" marks the last message sent.
TEST(CommandQueueTest, PathsUtf8CannotCarryAreNotSent) {
  const std::wstring broken = std::wstring(L"C:\\Data\\") + wchar_t(0xD800) + L"x";
  // The broken path comes last here, so "last" has to move to b; a mark tied to the input position
  // would be lost with it.
  EXPECT_EQ(Encoded(MenuAction::RemoveFromThisDevice, {L"C:\\Data\\a", L"C:\\Data\\b", broken}),
            (std::vector<std::string>{"d6:actioni5e4:path9:C:\\Data\\ae",
                                      "d6:actioni5e4:lasti1e4:path9:C:\\Data\\be"}));
  EXPECT_EQ(Encoded(MenuAction::Share, {broken, L"C:\\Data\\a"}),
            (std::vector<std::string>{"d6:actioni7e5:filesl9:C:\\Data\\ae4:lasti1ee"}));
  // With its only path dropped the queue is empty; no bare "last" message is sent.
  EXPECT_EQ(Encoded(MenuAction::CancelReceiving, {broken}), std::vector<std::string>{});
  // A pair that belongs together is sent.
  const std::wstring paired = std::wstring(L"C:\\") + wchar_t(0xD83D) + wchar_t(0xDE00);
  EXPECT_EQ(Encoded(MenuAction::SyncToThisDevice, {paired}),
            std::vector<std::string>{"d6:actioni3e4:lasti1e4:path7:C:\\\xF0\x9F\x98\x80"
                                     "e"});
}

}  // namespace
