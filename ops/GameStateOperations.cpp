/*
 * Holds one file-wide host record, which a bind replaces whole and readers get by mutable
 * reference, and passes the caller's opcode table through seven registration functions in turn.
 */
#include "ops/GameStateOperations.h"

namespace hlx {

namespace {
GameStateHosts gBoundHosts;  // main thread only
}  // namespace

GameStateHosts& BoundGameStateHosts() { return gBoundHosts; }

void BindGameStateHosts(const GameStateHosts& hosts) { gBoundHosts = hosts; }

void RegisterGameStateOperations(ScriptOpcodeTable& table) {
  RegisterClientRequestOperations(table);
  RegisterChatHistoryOperations(table);
  RegisterSocialListOperations(table);
  RegisterSpriteKeywordOperations(table);
  RegisterChatSendOperations(table);
  RegisterChatChannelOperations(table);
  RegisterLobbySessionOperations(table);
}

}  // namespace hlx
