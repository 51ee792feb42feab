// Lobby requests: the enciphered text, check and form requests (only once
// the lobby connection is ready), and plain texts sent straight to the lobby
// connection in the lobby states. Enciphered payloads are padded with seven
// zero bytes, so no earlier buffer content ever leaves the client.
#include <cstdint>

#include "net/LoginCrypto.h"
#include "core/state/ClientStates.h"
#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "ops/LobbySession.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

// Only the state entered matters. States other than these two leave the session as it was, so a
// stage reached earlier survives them.
void LobbySession::OnStateChange(int32_t, int32_t newState) {
  if (newState == ClientStates::kLoginScreenWithLobby) {
    stage = kStageOpening;
    connectReply = kWaiting;
    // Reply goes through Replies(), so this resets the protocol client's status when the session
    // was built on one, and the session's own otherwise. The key and sessionFlag are left alone.
    for (int32_t which : {kFormReply, kTextCheckReply, kTextQueryReply, kMessageReply}) Reply(which) = kNoRequest;
  } else if (newState == ClientStates::kLoginScreen) {
    // Stage 0 is enough to make ReadySession refuse; the replies keep their last values and can
    // still be read.
    stage = 0;
  }
}

namespace {

constexpr int32_t kLobbyState = 20;
constexpr int32_t kLobbySessionState = 23;
// XTEA works on 8-byte blocks, and seven extra bytes make sure the last real byte falls in a whole
// one. Ten bytes of content become 17: two blocks are enciphered and the one byte left over is
// zero filler.
constexpr uint32_t kFiller = 7;

// Without a login host the answer is -1, which matches neither lobby state, so the state checks
// below fail.
int32_t ClientState(ScriptContext& context) { return context.login != nullptr ? context.login->ClientState() : -1; }

// Gate for the enciphered requests and the byte request: a bound session, client state 23 and
// stage 30 must all hold. Callers drop the request on null and leave the reply codes untouched,
// after popping their arguments so the stack stays balanced.
LobbySession* ReadySession(ScriptContext& context) {
  LobbySession* session = BoundGameStateHosts().lobbySession;
  if (session == nullptr || ClientState(context) != kLobbySessionState || session->stage != LobbySession::kStageReady) {
    return nullptr;
  }
  return session;
}

// Pads with zero filler, enciphers the whole blocks after the length field
// and sends; true when it went out.
bool SendEnciphered(ScriptContext& context, ClientRequest& request, const LobbySession& session,
                    uint32_t lengthBytes) {
  ByteBuffer& out = request.Payload();
  for (uint32_t i = 0; i < kFiller; ++i) out.WriteUInt8(0);
  // A payload that failed to write is not enciphered or sent. The false answer also keeps the
  // caller from marking a reply as waiting.
  if (out.Failed()) return false;
  // The end position is read after the filler is written, so padding has to come first.
  // lengthBytes must match the length form the request was made with: 2 for a short length, 1 for
  // a byte length.
  XteaEncipher(out, session.xteaKey, lengthBytes, out.Position());
  return request.Send(context);
}

// Number is the packet and Reply the slot that tracks its answer; the two are tied together at
// registration.
template <int32_t Number, int32_t Reply>
ScriptStatus SendEncipheredText(ScriptContext& context, ScriptState& state) {
  const StringBase& text = state.PopString();
  LobbySession* session = ReadySession(context);
  if (session == nullptr) return ScriptStatus::Continue;
  // Packet 28 carries a two-byte length and packet 43 a one-byte length. The same choice sets
  // where enciphering starts below.
  const bool shortLength = Number == 28;
  ClientRequest request(Number, shortLength ? ClientRequest::kShortLength : ClientRequest::kByteLength);
  request.WriteGameString(text);
  // The slot turns to waiting (-3) only when the request went out; after a failed send a script
  // still sees the earlier code.
  if (SendEnciphered(context, request, *session, shortLength ? 2 : 1)) session->Reply(Reply) = LobbySession::kWaiting;
  return ScriptStatus::Continue;
}

// Scripts push first, second, third, number, flag, and the pops run backwards. The packet order
// differs from the push order: the third text follows the number and flag bytes.
ScriptStatus SendLobbyFormRequest(ScriptContext& context, ScriptState& state) {
  const int32_t flag = state.PopInt();
  const int32_t number = state.PopInt();
  const String third(state.PopString());
  const String second(state.PopString());
  const String first(state.PopString());
  LobbySession* session = ReadySession(context);
  if (session == nullptr) return ScriptStatus::Continue;
  ClientRequest request(37, ClientRequest::kShortLength);
  request.WriteGameString(first);
  request.WriteGameString(second);
  // Only the low 8 bits travel: 300 goes out as 44.
  request.Payload().WriteUInt8(static_cast<uint32_t>(number) & 0xFF);
  request.Payload().WriteUInt8(flag == 1 ? 1 : 0);
  request.WriteGameString(third);
  if (SendEnciphered(context, request, *session, 2)) {
    // Tests the whole number as popped, not the byte sent, and only after a successful send.
    if (number < 13) session->sessionFlag = true;
    session->Reply(LobbySession::kFormReply) = LobbySession::kWaiting;
  }
  return ScriptStatus::Continue;
}

// A looser gate than ReadySession: either lobby state will do, and neither the session nor its
// stage is looked at.
bool InLobbyStates(ScriptContext& context) {
  const int32_t clientState = ClientState(context);
  return clientState == kLobbyState || clientState == kLobbySessionState;
}

ScriptStatus SendLobbyTextWithFlags(ScriptContext& context, ScriptState& state) {
  const int32_t c = state.PopInt();
  const int32_t b = state.PopInt();
  const int32_t a = state.PopInt();
  const StringBase& text = state.PopString();
  if (!InLobbyStates(context)) return ScriptStatus::Continue;
  ClientRequest request(78, ClientRequest::kShortLength);
  request.WriteGameString(text);
  // Packs the three flags into one byte, with a in bit 0, b in bit 1 and c in bit 2. a = 1, b = 0,
  // c = 1 gives 5. A flag counts only when it is exactly 1.
  request.Payload().WriteUInt8((a == 1 ? 1u : 0u) | (b == 1 ? 2u : 0u) | (c == 1 ? 4u : 0u));
  // Names the lobby connection explicitly. The result is ignored because no reply slot follows
  // this packet.
  request.Send(context, ScriptConnection::Lobby);
  return ScriptStatus::Continue;
}

// The text pushed last is written first, so the packet holds the two in the reverse of push order.
ScriptStatus SendLobbyTwoTexts(ScriptContext& context, ScriptState& state) {
  const String second(state.PopString());
  const StringBase& first = state.PopString();
  if (!InLobbyStates(context)) return ScriptStatus::Continue;
  ClientRequest request(113, ClientRequest::kShortLength);
  request.WriteGameString(second);
  request.WriteGameString(first);
  request.Send(context, ScriptConnection::Lobby);
  return ScriptStatus::Continue;
}

ScriptStatus SendLobbyText(ScriptContext& context, ScriptState& state) {
  const StringBase& text = state.PopString();
  if (!InLobbyStates(context)) return ScriptStatus::Continue;
  ClientRequest request(112, ClientRequest::kByteLength);
  request.WriteGameString(text);
  request.Send(context, ScriptConnection::Lobby);
  return ScriptStatus::Continue;
}

// Without a bound session the answer is -2, the same as when no request was made.
ScriptStatus GetLobbyConnectReply(ScriptContext&, ScriptState& state) {
  LobbySession* session = BoundGameStateHosts().lobbySession;
  state.PushInt(session != nullptr ? session->connectReply : LobbySession::kNoRequest);
  return ScriptStatus::Continue;
}

// One instance per reply slot. The code is read from the live status at the moment of the call, so
// a script can poll it until it is no longer -3.
template <int32_t Reply>
ScriptStatus GetLobbyReply(ScriptContext&, ScriptState& state) {
  LobbySession* session = BoundGameStateHosts().lobbySession;
  state.PushInt(session != nullptr ? session->Reply(Reply) : LobbySession::kNoRequest);
  return ScriptStatus::Continue;
}

// Pushes the code and the text on both paths, so a script can pop both without first checking the
// code.
ScriptStatus GetLobbyMessageReply(ScriptContext&, ScriptState& state) {
  LobbySession* session = BoundGameStateHosts().lobbySession;
  state.PushInt(session != nullptr ? session->Reply(LobbySession::kMessageReply) : LobbySession::kNoRequest);
  state.PushString(session != nullptr ? session->MessageText() : String());
  return ScriptStatus::Continue;
}

ScriptStatus GetLobbySessionFlag(ScriptContext&, ScriptState& state) {
  LobbySession* session = BoundGameStateHosts().lobbySession;
  state.PushInt(session != nullptr && session->sessionFlag ? 1 : 0);
  return ScriptStatus::Continue;
}

// Takes nothing from the stack and pushes nothing; without a session it does nothing.
ScriptStatus SetLobbySessionFlag(ScriptContext&, ScriptState&) {
  if (LobbySession* session = BoundGameStateHosts().lobbySession) session->sessionFlag = true;
  return ScriptStatus::Continue;
}

// Does not go through ReadySession. The request is sent first, and the session is then updated if
// there is one.
ScriptStatus RequestLobbyMessage(ScriptContext& context, ScriptState&) {
  ClientRequest request(119, 0);
  if (request.Send(context)) {
    if (LobbySession* session = BoundGameStateHosts().lobbySession) {
      session->Reply(LobbySession::kMessageReply) = LobbySession::kWaiting;
      // The old text is cleared along with the code, so a script that sees "waiting" can't pick up
      // the text of an earlier answer.
      session->MessageText() = String();
    }
  }
  return ScriptStatus::Continue;
}

// Sends the low 8 bits of the value unenciphered. The session serves only as a gate, and no reply
// slot is marked.
ScriptStatus SendLobbyByteRequest(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (ReadySession(context) == nullptr) return ScriptStatus::Continue;
  ClientRequest request(65, 1);
  request.Payload().WriteUInt8(static_cast<uint32_t>(value) & 0xFF);
  request.Send(context);
  return ScriptStatus::Continue;
}

}  // namespace

// The template arguments pair a packet number with the reply slot its getter reads; changing one
// side alone would leave scripts polling the wrong slot.
void RegisterLobbySessionOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SendLobbyTextQuery, SendEncipheredText<43, LobbySession::kTextQueryReply>);
  table.Register(ScriptOp::SendLobbyTextCheck, SendEncipheredText<28, LobbySession::kTextCheckReply>);
  table.Register(ScriptOp::SendLobbyFormRequest, SendLobbyFormRequest);
  table.Register(ScriptOp::SendLobbyTextWithFlags, SendLobbyTextWithFlags);
  table.Register(ScriptOp::SendLobbyTwoTexts, SendLobbyTwoTexts);
  table.Register(ScriptOp::SendLobbyText, SendLobbyText);
  table.Register(ScriptOp::GetLobbyConnectReply, GetLobbyConnectReply);
  table.Register(ScriptOp::GetLobbyFormReply, GetLobbyReply<LobbySession::kFormReply>);
  table.Register(ScriptOp::GetLobbyTextCheckReply, GetLobbyReply<LobbySession::kTextCheckReply>);
  table.Register(ScriptOp::GetLobbyTextQueryReply, GetLobbyReply<LobbySession::kTextQueryReply>);
  table.Register(ScriptOp::GetLobbyMessageReply, GetLobbyMessageReply);
  table.Register(ScriptOp::GetLobbySessionFlag, GetLobbySessionFlag);
  table.Register(ScriptOp::SetLobbySessionFlag, SetLobbySessionFlag);
  table.Register(ScriptOp::RequestLobbyMessage, RequestLobbyMessage);
  table.Register(ScriptOp::SendLobbyByteRequest, SendLobbyByteRequest);
}

}  // namespace hlx
