// FriendNotices: the friend presence notices the game protocol appends and
// the game tick posts to the chat once they are more than 5 seconds old.
//
// A notice is a plain value (time, name, state); the application owns the
// list. PostExpiredFriendNotice writes the chat line for the display
// language and answers whether the notice may go. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/boot/LanguageTables.h"
#include "app/tick/TickSubsystems.h"
#include "protocol/SocialLists.h"

namespace hlx {

class ChatHistory;
class ChatMessageSink;

struct FriendNotice {
  int64_t timeSeconds = 0;  // steady clock, whole seconds
  std::string name;
  int32_t state = -1;       // above 0 logged in, 0 logged out, below 0 none
};

using FriendNotices = std::vector<FriendNotice>;

inline constexpr int64_t kFriendNoticeDelaySeconds = 5;
inline constexpr int32_t kFriendNoticeChatKind = 5;

// The logged-in and logged-out texts of a display language id (empty outside 0..6).
const char* FriendLoggedInText(int32_t languageId);
const char* FriendLoggedOutText(int32_t languageId);

// Keeps a notice younger than the delay (false); otherwise posts its chat
// line, when a chat exists and the state calls for one, and answers true.
bool PostExpiredFriendNotice(const FriendNotice& notice, int64_t nowSeconds, int32_t languageId,
                             ChatMessageSink* chat);

// Removes every notice PostExpiredFriendNotice lets go, keeping the others in order.
void PostExpiredFriendNotices(FriendNotices& notices, int64_t nowSeconds, int32_t languageId, ChatMessageSink* chat);
// The client's chat slot of the tick: its messages (the friend notices) go
// to the game state's chat history, with empty sender fields when the sender
// is empty. The history belongs to the protocol client and outlives it.
class ClientChatMessages final : public ChatMessageSink {
 public:
  explicit ClientChatMessages(ChatHistory& chat) : chat_(chat) {}
  void AddChatMessage(int32_t kind, const std::string& sender, const std::string& text) override;
  const ChatHistory* History() const { return &chat_; }

 private:
  ChatHistory& chat_;
};

// The same for the friends' log-in and log-out changes the social packets
// keep (a change is a notice whose state is the friend's world: above 0
// logged in, 0 logged out); they wait there, where a change undone within
// the delay cancels out before it is posted.
void PostExpiredFriendChanges(std::vector<FriendStatusChange>& changes, int64_t nowSeconds, int32_t languageId,
                              ChatMessageSink* chat);

}  // namespace hlx
