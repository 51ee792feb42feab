// GameStateOperations: the script operations on the game state that the
// protocol keeps (chat history and modes, friends and ignore lists, the sprite keywords) and the
// client request operations, registered into the machine's opcode table.
//
// The operations are plain functions of the script context, so the game
// state they read is bound here once by the application (GameStateHosts);
// an unbound host makes each operation answer its neutral value and send
// nothing. The bound objects are owned by the application and must outlive
// the binding (Bind(nullptr...) before they go). Main thread only, like every
// script operation.
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/String.h"

namespace hlx {

class ScriptOpcodeTable;
struct GameState;
class SpriteKeywordTable;
struct LobbySession;

struct GameStateHosts {
  GameState* game = nullptr;
  // The local player's name and member flag; false when there is no local
  // player record yet.
  std::function<bool(String& name, bool& member)> localPlayer;
  SpriteKeywordTable* spriteKeywords = nullptr;
  LobbySession* lobbySession = nullptr;  // filled by the lobby connection code
  // The chat channel's join and kick notices (message code, localised
  // text); unset: refusals show nothing.
  std::function<void(int32_t code, const String& text)> notifyJoin;
  std::function<void(int32_t code, const String& text)> notifyKick;
};

// The hosts the operations read (one per process: there is one script machine).
GameStateHosts& BoundGameStateHosts();
void BindGameStateHosts(const GameStateHosts& hosts);

void RegisterClientRequestOperations(ScriptOpcodeTable& table);
void RegisterChatHistoryOperations(ScriptOpcodeTable& table);
void RegisterSocialListOperations(ScriptOpcodeTable& table);
void RegisterSpriteKeywordOperations(ScriptOpcodeTable& table);
void RegisterChatSendOperations(ScriptOpcodeTable& table);
void RegisterChatChannelOperations(ScriptOpcodeTable& table);
void RegisterLobbySessionOperations(ScriptOpcodeTable& table);
// The group channels and group settings records a script selects and reads.
void RegisterGroupChannelOperations(ScriptOpcodeTable& table);

// Every operation of this folder.
void RegisterGameStateOperations(ScriptOpcodeTable& table);

}  // namespace hlx
