// Simple server requests: an empty request, a text, a 16-bit value or a
// number given as text, each in one fixed client packet. Operands leave the
// stacks first; without a connection (or without a sender) nothing is sent
// and nothing fails.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/buffer/ByteBuffer.h"
#include "core/text/CharacterEncoding.h"
#include "core/text/TextEncoding.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr int32_t kLobbyState = 20;
constexpr int32_t kVariableSize = -1;

void Send(ScriptContext& context, ScriptConnection connection, int32_t number, int32_t sizeKind,
          const uint8_t* payload, uint32_t size) {
  if (context.requests != nullptr) context.requests->SendRequest(connection, number, sizeKind, payload, size);
}

ScriptStatus SendLobbyRequest42(ScriptContext& context, ScriptState&) {
  if (context.login != nullptr && context.login->ClientState() == kLobbyState &&
      context.login->Record().loginState == 0) {
    Send(context, ScriptConnection::Lobby, 42, 0, nullptr, 0);
  }
  return ScriptStatus::Continue;
}

ScriptStatus SendRequest4(ScriptContext& context, ScriptState&) {
  Send(context, ScriptConnection::Active, 4, 0, nullptr, 0);
  return ScriptStatus::Continue;
}

// Length byte, then the text as a game string (its code points and a zero),
// the length byte being the packet's only framing. A text longer than the
// byte can frame is cut after its first kMaxTextCodePoints code points: the
// server gets the start of what the player typed, and never a wrapped length
// that would have it read the rest of the text as further packets.
constexpr uint64_t kMaxTextCodePoints = 254;

template <int32_t Number>
ScriptStatus SendTextRequest(ScriptContext& context, ScriptState& state) {
  const StringBase& text = state.PopString();
  uint64_t kept = 0;  // bytes of the code points that are sent
  uint64_t codePoints = 0;
  for (; kept < text.Length() && codePoints < kMaxTextCodePoints; ++codePoints) {
    DecodeUtf8Char(text.Data(), kept, text.Length());
  }
  ByteBuffer payload;
  payload.Resize(1 + Utf8Length(text.Data(), kept));
  payload.WriteUInt8(static_cast<uint32_t>(codePoints + 1));
  payload.WriteGameString(text.Data(), kept);
  if (!payload.Failed()) {
    Send(context, ScriptConnection::Active, Number, kVariableSize, payload.Data(),
         static_cast<uint32_t>(payload.Position()));
  }
  return ScriptStatus::Continue;
}

template <int32_t Number>
ScriptStatus SendShortRequest(ScriptContext& context, ScriptState& state) {
  const uint32_t value = static_cast<uint32_t>(state.PopInt());
  const uint8_t payload[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Send(context, ScriptConnection::Active, Number, 2, payload, 2);
  return ScriptStatus::Continue;
}

ScriptStatus SendNumberTextRequest(ScriptContext& context, ScriptState& state) {
  // strtol needs a terminated text; a script string may hold zero bytes, and
  // the conversion stops at the first of them as it would at any non-digit.
  const std::string text(state.PopString().View());
  const uint32_t value = static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
  const uint8_t payload[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Send(context, ScriptConnection::Active, 31, 4, payload, 4);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterRequestOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::SendLobbyRequest42, &SendLobbyRequest42);
  table.Register(Op::SendRequest4, &SendRequest4);
  table.Register(Op::SendTextRequest91, &SendTextRequest<91>);
  table.Register(Op::SendTextRequest96, &SendTextRequest<96>);
  table.Register(Op::SendTextRequest94, &SendTextRequest<94>);
  table.Register(Op::SendShortRequest95, &SendShortRequest<95>);
  table.Register(Op::SendShortRequest93, &SendShortRequest<93>);
  table.Register(Op::SendNumberTextRequest, &SendNumberTextRequest);
}

}  // namespace hlx
