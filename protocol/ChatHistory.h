// ChatHistory: every chat line and game message the client shows, numbered
// in arrival order and listed per message type (newest first, at most 100
// per type); MessageUidRing: the identifiers of the last 100 chat messages,
// so that a message delivered twice is shown once; the sender icon table.
//
// Ownership: the history owns its messages; a reader's pointer stays valid
// until the message is pushed out of its type's list. The change marks
// belong to the GameState that holds the history. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/text/String.h"

namespace hlx {

struct ChangeMarks;

struct ChatIcon {
  int32_t key = 0;
  int32_t imageId = -1;
  uint8_t flagA = 0;
  uint8_t ignoreCheck = 0;
};
// The icon of a chat packet's icon byte; null beyond the table (0-8).
const ChatIcon* FindChatIcon(int32_t index);

struct ChatMessage {
  int32_t nextNumber = -1;
  int32_t previousNumber = -1;
  int32_t number = 0;
  int32_t tick = 0;
  int64_t time = 0;
  int32_t type = 0;
  int32_t flags = 0;
  String nameA;
  String nameB;
  String nameC;
  String channelText;
  int32_t phraseId = -1;
  String text;
  const ChatIcon* icon = nullptr;
};

class ChatHistory {
 public:
  static constexpr size_t kMessagesPerType = 100;

  explicit ChatHistory(ChangeMarks& marks) : marks(marks) {}
  ChatHistory(const ChatHistory&) = delete;
  ChatHistory& operator=(const ChatHistory&) = delete;

  void AddMessage(int32_t type, int32_t flags, const StringBase& nameA, const StringBase& nameB,
                  const StringBase& nameC, const StringBase& text, const ChatIcon* icon,
                  const StringBase& channelText, int32_t phraseId);
  void AddPlainMessage(int32_t type, int32_t flags, const StringBase& nameA, const StringBase& nameB,
                       const StringBase& nameC, const StringBase& text, const ChatIcon* icon);

  const ChatMessage* Find(int32_t number) const;
  // Numbers of a type's messages, newest first (empty for an unknown type).
  std::vector<int32_t> MessagesOfType(int32_t type) const;
  size_t Size() const { return messages.size(); }
  // Forgets every message of every type; numbering starts again at 0.
  void Clear();

  int32_t nextNumber = 0;
  std::function<int32_t()> tickCounter;                 // the application's tick counter
  std::function<void(const ChatMessage&)> onAdded;      // optional

 private:
  ChangeMarks& marks;
  std::map<int32_t, std::deque<int32_t>> byType;
  std::unordered_map<int32_t, ChatMessage> messages;
};

class MessageUidRing {
 public:
  static constexpr size_t kCapacity = 100;
  bool Contains(uint32_t uid) const;
  void Record(uint32_t uid);

 private:
  std::vector<uint32_t> uids;
  size_t writeIndex = 0;
};

}  // namespace hlx
