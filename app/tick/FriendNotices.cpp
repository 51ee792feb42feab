/*
 * Turns friend presence records into chat lines once they have aged past the delay. Both list
 * functions go through PostExpiredFriendNotice, whose answer decides removal, so posting a line
 * and dropping its record happen in one step. ClientChatMessages is the sink that passes such
 * lines on to the chat history.
 */
#include "app/tick/FriendNotices.h"

#include <algorithm>

#include "app/tick/TickSubsystems.h"
#include "protocol/ChatHistory.h"

namespace hlx {
namespace {

// Indexed by display language id, like the table below. Ids 4 and 5 hold empty texts, so a line in
// those languages is the friend's name alone.
constexpr const char* kLoggedIn[kDisplayLanguageCount] = {
    " has logged in.", " loggt sich ein.", " s'est connecté.", " entrou no jogo.", "", "", " se ha conectado.",
};
constexpr const char* kLoggedOut[kDisplayLanguageCount] = {
    " has logged out.", " loggt sich aus.", " s'est déconnecté.", " saiu do jogo.", "", "", " se ha desconectado.",
};

}  // namespace

const char* FriendLoggedInText(int32_t languageId) {
  return languageId >= 0 && languageId < kDisplayLanguageCount ? kLoggedIn[languageId] : "";
}

const char* FriendLoggedOutText(int32_t languageId) {
  return languageId >= 0 && languageId < kDisplayLanguageCount ? kLoggedOut[languageId] : "";
}

bool PostExpiredFriendNotice(const FriendNotice& notice, int64_t nowSeconds, int32_t languageId,
                             ChatMessageSink* chat) {
  // The comparison is strict: a notice from second 100 is still kept at 105 and goes at 106.
  if (notice.timeSeconds >= nowSeconds - kFriendNoticeDelaySeconds) return false;
  if (notice.state < 0) return true;
  const char* suffix = notice.state > 0 ? FriendLoggedInText(languageId) : FriendLoggedOutText(languageId);
  // Without a chat the line is dropped, yet the notice still counts as done and does not pile up.
  if (chat != nullptr) chat->AddChatMessage(kFriendNoticeChatKind, std::string(), notice.name + suffix);
  return true;
}

void PostExpiredFriendNotices(FriendNotices& notices, int64_t nowSeconds, int32_t languageId, ChatMessageSink* chat) {
  // The predicate posts as a side effect; erase_if calls it once per element, so no line is posted
  // twice.
  std::erase_if(notices, [&](const FriendNotice& notice) {
    return PostExpiredFriendNotice(notice, nowSeconds, languageId, chat);
  });
}

void ClientChatMessages::AddChatMessage(int32_t kind, const std::string& sender, const std::string& text) {
  const String name{std::string_view(sender)};
  chat_.AddPlainMessage(kind, 0, name, name, name, String(std::string_view(text)), nullptr);
}

void PostExpiredFriendChanges(std::vector<FriendStatusChange>& changes, int64_t nowSeconds, int32_t languageId,
                              ChatMessageSink* chat) {
  std::erase_if(changes, [&](const FriendStatusChange& change) {
    const FriendNotice notice{change.time, std::string(change.name.begin(), change.name.end()), change.world};
    return PostExpiredFriendNotice(notice, nowSeconds, languageId, chat);
  });
}

}  // namespace hlx
