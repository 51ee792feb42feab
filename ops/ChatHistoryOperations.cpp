// Chat history walks and look-ups, game messages, and the three chat modes
// (the second lives with the social lists). Message ids that no message
// holds, negative ones included, simply find nothing.
#include <cstdint>

#include "core/containers/SmallContainers.h"
#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// PrintMessage sends these three types to the console; other types become chat messages.
constexpr int32_t kConsoleType = 99;
constexpr int32_t kConsoleDebugType = 96;
constexpr int32_t kConsoleInputType = 98;

// Asked for anew at each use and possibly null, so callers test it before touching the history.
GameState* Game() { return BoundGameStateHosts().game; }

// Null means either no game state or no such id; callers treat the two alike.
const ChatMessage* FindMessage(int32_t id) {
  GameState* game = Game();
  return game != nullptr ? game->chat.Find(id) : nullptr;
}

// An unknown id answers -1. The result is itself an id, so a script can walk back through the
// history by feeding it in again.
ScriptStatus GetPreviousChatMessageId(ScriptContext&, ScriptState& state) {
  const ChatMessage* message = FindMessage(state.PopInt());
  state.PushInt(message != nullptr ? message->previousNumber : -1);
  return ScriptStatus::Continue;
}

ScriptStatus GetNextChatMessageId(ScriptContext&, ScriptState& state) {
  const ChatMessage* message = FindMessage(state.PopInt());
  state.PushInt(message != nullptr ? message->nextNumber : -1);
  return ScriptStatus::Continue;
}

// Derived from the number the next message will get: with nextNumber at 12 the newest id is 11,
// and with 0 the answer is -1, the same as without a game. The message itself is not looked up.
ScriptStatus GetNewestChatMessageId(ScriptContext&, ScriptState& state) {
  GameState* game = Game();
  state.PushInt(game != nullptr ? game->chat.nextNumber - 1 : -1);
  return ScriptStatus::Continue;
}

// Counts the same list that GetChatMessageByTypeIndex indexes, so valid indexes for a type run
// from 0 to this count less one.
ScriptStatus CountChatMessagesOfType(ScriptContext&, ScriptState& state) {
  const int32_t type = state.PopInt();
  GameState* game = Game();
  state.PushInt(game != nullptr ? static_cast<int32_t>(game->chat.MessagesOfType(type).size()) : 0);
  return ScriptStatus::Continue;
}

// The message's fields, or the neutral tuple without a message.
void PushMessage(ScriptState& state, const ChatMessage* message, int32_t first) {
  // Both branches must push the same ten values in the same order of kinds: int, string, int, four
  // strings, int, string, int. A field added to one branch must be added to the other, or the
  // script reads its results from the wrong places.
  if (message == nullptr) {
    state.PushInt(-1);
    state.PushString(String());
    state.PushInt(0);
    for (int i = 0; i < 4; ++i) state.PushString(String());
    state.PushInt(0);
    state.PushString(String());
    state.PushInt(-1);
    return;
  }
  // The one value that depends on the caller: the message number after a look-up by type, the type
  // after a look-up by number. Each caller hands back what the script did not already know.
  state.PushInt(first);
  // Static, so the format string is built once, on the first message pushed.
  static const String kTimeFormat("%H:%M:%S");
  String& time = state.TextRoom();
  FormatLocalTime(time, message->time, kTimeFormat);
  state.PushString(time);
  state.PushInt(message->flags);
  state.PushString(message->nameA);
  state.PushString(message->nameB);
  state.PushString(message->nameC);
  state.PushString(message->text);
  state.PushInt(message->phraseId);
  state.PushString(message->channelText);
  // A message may have no icon; -1 then stands for its key.
  state.PushInt(message->icon != nullptr ? message->icon->key : -1);
}

// The index is on top of the stack, so the script pushes the type first. An index that is negative
// or past the end gives the neutral tuple, as does a missing game.
ScriptStatus GetChatMessageByTypeIndex(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const int32_t type = state.PopInt();
  const ChatMessage* message = nullptr;
  if (GameState* game = Game(); game != nullptr && index >= 0) {
    const std::vector<int32_t> ids = game->chat.MessagesOfType(type);
    // The list holds ids, not messages, so a second look-up is needed; it may also answer null,
    // which PushMessage accepts.
    if (static_cast<size_t>(index) < ids.size()) message = game->chat.Find(ids[static_cast<size_t>(index)]);
  }
  PushMessage(state, message, message != nullptr ? message->number : -1);
  return ScriptStatus::Continue;
}

ScriptStatus GetChatMessageById(ScriptContext&, ScriptState& state) {
  const ChatMessage* message = FindMessage(state.PopInt());
  PushMessage(state, message, message != nullptr ? message->type : -1);
  return ScriptStatus::Continue;
}

ScriptStatus ClearChatHistory(ScriptContext&, ScriptState&) {
  if (GameState* game = Game()) game->chat.Clear();
  return ScriptStatus::Continue;
}

// Adds the text with type 0, flags 0 and empty names. The operand is popped even without a game,
// which keeps the stack balanced.
ScriptStatus AddGameMessage(ScriptContext&, ScriptState& state) {
  const StringBase& text = state.PopString();
  if (GameState* game = Game()) game->chat.AddPlainMessage(0, 0, String(), String(), String(), text, nullptr);
  return ScriptStatus::Continue;
}

// The operands come off in reverse, so the script pushes type, flags, then text. All three are
// popped before the first early return, so that each path leaves the stack the same.
ScriptStatus PrintMessage(ScriptContext&, ScriptState& state) {
  const StringBase& text = state.PopString();
  const int32_t flags = state.PopInt();
  const int32_t type = state.PopInt();
  GameState* game = Game();
  if (game == nullptr) return ScriptStatus::Continue;
  // Console types never reach the chat history, even when there is no console. Their flags are
  // dropped.
  if (type == kConsoleType || type == kConsoleDebugType || type == kConsoleInputType) {
    if (game->console == nullptr) return ScriptStatus::Continue;
    if (type == kConsoleInputType) {
      game->console->ReplaceInputLine(text);
    } else {
      // Only two types get here: 99 prints with 1 and 96 with 4.
      game->console->Print(type == kConsoleType ? 1 : 4, text);
    }
    return ScriptStatus::Continue;
  }
  game->chat.AddPlainMessage(type, flags, String(), String(), String(), text, nullptr);
  return ScriptStatus::Continue;
}

// The stored modes keep the full ints while the packet carries just their low bytes: 256 is stored
// as 256 and sent as 0. The request goes out even when there is no game to store them in.
ScriptStatus SetChatModes(ScriptContext& context, ScriptState& state) {
  const int32_t third = state.PopInt();
  const int32_t second = state.PopInt();
  const int32_t first = state.PopInt();
  if (GameState* game = Game()) {
    game->chatMode1 = first;
    game->social.chatMode2 = second;
    game->chatMode3 = third;
  }
  // A fixed size of 3 must match the three bytes written below, since Send refuses any other
  // payload size.
  ClientRequest request(77, 3);
  request.Payload().WriteUInt8(static_cast<uint32_t>(first) & 0xFF);
  request.Payload().WriteUInt8(static_cast<uint32_t>(second) & 0xFF);
  request.Payload().WriteUInt8(static_cast<uint32_t>(third) & 0xFF);
  request.Send(context);
  return ScriptStatus::Continue;
}

// One handler for the three modes, chosen at compile time: 1 and 2 pick their own, any other value
// the third. Without a game the answer is 0.
template <int32_t Which>
ScriptStatus GetChatMode(ScriptContext&, ScriptState& state) {
  GameState* game = Game();
  int32_t value = 0;
  if (game != nullptr) value = Which == 1 ? game->chatMode1 : Which == 2 ? game->social.chatMode2 : game->chatMode3;
  state.PushInt(value);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterChatHistoryOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetPreviousChatMessageId, GetPreviousChatMessageId);
  table.Register(ScriptOp::GetNextChatMessageId, GetNextChatMessageId);
  table.Register(ScriptOp::GetNewestChatMessageId, GetNewestChatMessageId);
  table.Register(ScriptOp::CountChatMessagesOfType, CountChatMessagesOfType);
  table.Register(ScriptOp::GetChatMessageByTypeIndex, GetChatMessageByTypeIndex);
  table.Register(ScriptOp::GetChatMessageById, GetChatMessageById);
  table.Register(ScriptOp::ClearChatHistory, ClearChatHistory);
  table.Register(ScriptOp::AddGameMessage, AddGameMessage);
  table.Register(ScriptOp::PrintMessage, PrintMessage);
  table.Register(ScriptOp::SetChatModes, SetChatModes);
  table.Register(ScriptOp::GetFirstChatMode, GetChatMode<1>);
  table.Register(ScriptOp::GetSecondChatMode, GetChatMode<2>);
  table.Register(ScriptOp::GetThirdChatMode, GetChatMode<3>);
}

}  // namespace hlx
