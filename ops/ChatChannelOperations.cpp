// The chat channel joined by name: joining, leaving, removing a member and
// asking whether a member is the local player. Refusals go to the join and
// kick notices the application set (none set: nothing happens).
#include <cstdint>
#include <string>

#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Number of columns in the message table below, and the bound Message checks displayLanguage
// against.
constexpr int32_t kLanguages = 7;
// These three codes go to the notices beside the text: this one for a join with no name, the next
// two for a refused kick.
constexpr int32_t kNoSuchChannelCode = 15;
constexpr int32_t kNotInChannelCode = 33;
constexpr int32_t kNoNameCode = 30;

// The first index is the row Message is given: 0 for a join, 1 for a kick. The second is the
// display language. Accented letters are written as UTF-8 bytes; a hex escape swallows every hex
// digit after it, so a letter from a to f right behind one needs a split literal.
const char* const kChannelMessages[2][kLanguages] = {
    {"The channel you tried to join does not exist.", "Der von dir gew\xC3\xBCnschte Chatraum existiert nicht.",
     "Le canal que vous essayez de rejoindre n'existe pas.",
     "O canal que voc\xC3\xAA tentou acessar n\xC3\xA3o existe.", "", "",
     "El canal al que intentas unirte no existe."},
    {"That user is not in this channel.", "Dieser Benutzer befindet sich nicht in diesem Chatraum.",
     "Cet utilisateur n'est pas dans ce canal.", "Esse usu\xC3\xA1rio n\xC3\xA3o est\xC3\xA1 no canal.", "", "",
     "Ese usuario no est\xC3\xA1 en este canal."},
};

// A language outside 0 to 6 takes column 0, so -1 and 7 both give the first text. The row is not
// checked; callers pass 0 or 1.
String Message(int32_t row, const ScriptContext& context) {
  const int32_t language =
      context.displayLanguage >= 0 && context.displayLanguage < kLanguages ? context.displayLanguage : 0;
  return String(kChannelMessages[row][language]);
}

// An empty name must stop here, because packet 62 without a name is what LeaveChatChannel sends.
// The result of Send is ignored: a name too long for the 255-byte payload sends nothing and the
// script goes on.
ScriptStatus JoinChatChannel(ScriptContext& context, ScriptState& state) {
  const StringBase& name = state.PopString();
  if (name.Length() == 0) {
    if (BoundGameStateHosts().notifyJoin) BoundGameStateHosts().notifyJoin(kNoSuchChannelCode, Message(0, context));
    return ScriptStatus::Continue;
  }
  ClientRequest request(62, ClientRequest::kByteLength);
  request.WriteGameString(name);
  request.Send(context);
  return ScriptStatus::Continue;
}

// Takes no operands. The payload stays empty, so the packet carries a length byte of 0.
ScriptStatus LeaveChatChannel(ScriptContext& context, ScriptState&) {
  ClientRequest request(62, ClientRequest::kByteLength);
  request.Send(context);
  return ScriptStatus::Continue;
}

// Being in a channel is judged by the stored channel name. That test comes first: outside a
// channel an empty name still gives 33, inside one it gives 30. Both refusals carry the same text.
ScriptStatus KickChatChannelMember(ScriptContext& context, ScriptState& state) {
  const StringBase& name = state.PopString();
  GameState* game = BoundGameStateHosts().game;
  const bool inChannel = game != nullptr && game->chatChannel.name.Length() != 0;
  if (!inChannel || name.Length() == 0) {
    if (BoundGameStateHosts().notifyKick) {
      BoundGameStateHosts().notifyKick(inChannel ? kNoNameCode : kNotInChannelCode, Message(1, context));
    }
    return ScriptStatus::Continue;
  }
  ClientRequest request(105, ClientRequest::kByteLength);
  request.WriteGameString(name);
  request.Send(context);
  return ScriptStatus::Continue;
}

// One int is pushed on every path, so the script can rely on the result being there. The names
// must match exactly, byte for byte.
ScriptStatus IsChatChannelMemberLocalPlayer(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  int32_t result = 0;
  GameState* game = BoundGameStateHosts().game;
  if (game != nullptr && game->chatChannel.name.Length() != 0 && index >= 0 &&
      static_cast<size_t>(index) < game->chatChannel.members.size()) {
    String localName;
    bool member = false;
    // The callback fills localName and answers whether it could; a false answer leaves the result
    // at 0. Its second output is not used here.
    if (BoundGameStateHosts().localPlayer && BoundGameStateHosts().localPlayer(localName, member)) {
      result = game->chatChannel.members[static_cast<size_t>(index)].name.View() == localName.View() ? 1 : 0;
    }
  }
  state.PushInt(result);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterChatChannelOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::JoinChatChannel, JoinChatChannel);
  table.Register(ScriptOp::LeaveChatChannel, LeaveChatChannel);
  table.Register(ScriptOp::KickChatChannelMember, KickChatChannelMember);
  table.Register(ScriptOp::IsChatChannelMemberLocalPlayer, IsChatChannelMemberLocalPlayer);
}

}  // namespace hlx
