/*
 * Stores each message once, in a map by number, and lists that number under the message's type,
 * while the previous and next numbers chain messages across types. AddMessage does the whole
 * update: it numbers and links the message, trims its type's list, marks the chat stamp and calls
 * the listener. MessageUidRing is separate state that the caller queries and fills itself.
 */
#include "protocol/ChatHistory.h"

#include <algorithm>
#include <ctime>

#include "protocol/GameState.h"

namespace hlx {

namespace {
// A row's position equals its key, which lets FindChatIcon index directly. Image id -1 means the
// icon has no image.
constexpr ChatIcon kIcons[] = {
    {0, -1, 0, 1}, {1, 0, 1, 1}, {2, 1, 1, 0}, {3, 8, 1, 1}, {4, 9, 0, 1},
    {5, 10, 1, 1}, {6, 11, 0, 1}, {7, 12, 0, 1}, {8, 13, 0, 1},
};
}  // namespace

const ChatIcon* FindChatIcon(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(sizeof kIcons / sizeof kIcons[0]) ? &kIcons[index] : nullptr;
}

void ChatHistory::AddPlainMessage(int32_t type, int32_t flags, const StringBase& nameA, const StringBase& nameB,
                                  const StringBase& nameC, const StringBase& text, const ChatIcon* icon) {
  AddMessage(type, flags, nameA, nameB, nameC, text, icon, String(), -1);
}

void ChatHistory::AddMessage(int32_t type, int32_t flags, const StringBase& nameA, const StringBase& nameB,
                             const StringBase& nameC, const StringBase& text, const ChatIcon* icon,
                             const StringBase& channelText, int32_t phraseId) {
  std::deque<int32_t>& list = byType[type];
  const int32_t number = nextNumber++;
  ChatMessage message;
  message.number = number;
  message.tick = tickCounter ? tickCounter() : 0;
  message.time = static_cast<int64_t>(std::time(nullptr));
  message.type = type;
  message.flags = flags;
  message.nameA = String(nameA);
  message.nameB = String(nameB);
  message.nameC = String(nameC);
  message.channelText = String(channelText);
  message.phraseId = phraseId;
  message.text = String(text);
  message.icon = icon;
  // Message 0 looks up -1, finds nothing and keeps -1 as its previous number, the mark for the
  // chain's end.
  auto previous = messages.find(number - 1);
  if (previous != messages.end()) {
    message.previousNumber = number - 1;
    previous->second.nextNumber = number;
  }
  messages.emplace(number, std::move(message));
  list.push_front(number);
  // The evicted message may sit mid-chain, since other types have their own limits. If 5 leaves
  // between 4 and 6, then 4 points on to 6 and 6 back to 4. The erase comes last because old
  // refers into the map.
  while (list.size() > kMessagesPerType) {
    const int32_t oldest = list.back();
    list.pop_back();
    auto found = messages.find(oldest);
    if (found == messages.end()) continue;
    const ChatMessage& old = found->second;
    auto next = messages.find(old.nextNumber);
    if (old.nextNumber != -1 && next != messages.end()) next->second.previousNumber = old.previousNumber;
    auto before = messages.find(old.previousNumber);
    if (old.previousNumber != -1 && before != messages.end()) before->second.nextNumber = old.nextNumber;
    messages.erase(found);
  }
  marks.Mark(ChangeMarks::kChatStamp);
  // Called last, so the listener sees the trimmed history and the stored message, not the
  // moved-from local.
  if (onAdded) onAdded(messages.at(number));
}

const ChatMessage* ChatHistory::Find(int32_t number) const {
  auto found = messages.find(number);
  return found == messages.end() ? nullptr : &found->second;
}

// Invalidates every pointer from Find, and a number kept from before may later name a different
// message.
void ChatHistory::Clear() {
  byType.clear();
  messages.clear();
  nextNumber = 0;
  marks.Mark(ChangeMarks::kChatStamp);
}

std::vector<int32_t> ChatHistory::MessagesOfType(int32_t type) const {
  auto found = byType.find(type);
  if (found == byType.end()) return {};
  return std::vector<int32_t>(found->second.begin(), found->second.end());
}

bool MessageUidRing::Contains(uint32_t uid) const { return std::find(uids.begin(), uids.end(), uid) != uids.end(); }

void MessageUidRing::Record(uint32_t uid) {
  // True only while the ring is growing. After the 100th entry the index wraps to 0, and the 101st
  // identifier overwrites the oldest.
  if (writeIndex == uids.size()) {
    uids.push_back(uid);
  } else {
    uids[writeIndex] = uid;
  }
  writeIndex = (writeIndex + 1) % kCapacity;
}

}  // namespace hlx
