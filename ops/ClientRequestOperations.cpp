// Request operations that belong to no other group: a byte, a coded text, a
// tile, the name-and-text requests and the three-text request. Operands always leave the stacks
// first; without a connection nothing is sent and nothing fails.
#include <cstdint>

#include "core/text/CharacterEncoding.h"
#include "ops/ClientRequest.h"
#include "ops/GameStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Counted in code points per text, not in bytes: a text of exactly 500 still goes out, one of 501
// stops the request.
constexpr uint64_t kLongTextLimit = 500;

ScriptStatus SendByteRequest(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  ClientRequest request(34, 1);
  // Just the low eight bits travel, so 256 is sent as 0 and -1 as 255.
  request.Payload().WriteUInt8(static_cast<uint32_t>(value) & 0xFF);
  request.Send(context);
  return ScriptStatus::Continue;
}

ScriptStatus SendCodedTextRequest(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  const StringBase& text = state.PopString();
  ClientRequest request(67, ClientRequest::kByteLength);
  // The value travels subtracted from 128 and cut to a byte: 0 goes as 128, 1 as 127, and 200
  // gives -72, which goes as 184.
  request.Payload().WriteUInt8(static_cast<uint32_t>(128 - value) & 0xFF);
  request.WriteGameString(text);
  request.Send(context);
  return ScriptStatus::Continue;
}

ScriptStatus SendTileRequest(ScriptContext& context, ScriptState& state) {
  const int32_t coordinate = state.PopInt();
  const int32_t mode = state.PopInt();
  // Both operands are already popped here, so a refused tile or mode leaves none of them on the
  // stack. Modes 0, 1 and 2 pass.
  if (coordinate == -1 || mode < 0 || mode > 2) return RaiseScriptError();
  // The coordinate packs x in bits 0 to 13 and y in bits 14 to 27. Bits above those are dropped.
  const uint32_t x = static_cast<uint32_t>(coordinate) & 0x3FFF;
  const uint32_t y = (static_cast<uint32_t>(coordinate) >> 14) & 0x3FFF;
  // The fixed length of 5 must match the writes below: two bytes of y, one of mode, two of x.
  ClientRequest request(7, 5);
  ByteBuffer& out = request.Payload();
  // The two halves use different byte orders: y goes high byte first with 128 added to its low
  // byte, x goes low byte first. With y 3200 the bytes are 12 and 0, with x 3222 they are 150 and
  // 12, and mode 2 goes as 254.
  out.WriteUInt8(y >> 8);
  out.WriteUInt8((y + 128) & 0xFF);
  out.WriteUInt8(static_cast<uint32_t>(-mode) & 0xFF);
  out.WriteUInt8(x & 0xFF);
  out.WriteUInt8(x >> 8);
  request.Send(context);
  return ScriptStatus::Continue;
}

ScriptStatus SendNameCodeAndTextRequest(ScriptContext& context, ScriptState& state) {
  const int32_t flag = state.PopInt();
  const int32_t code = state.PopInt();
  const StringBase& text = state.PopString();
  ByteBuffer converted;
  // The text is converted into its own buffer before the name is popped, so the reference from the
  // first pop is not read after the second.
  Utf8ToGameCharset(text, converted, 80);
  const StringBase& name = state.PopString();
  ClientRequest request(116, ClientRequest::kByteLength);
  request.WriteGameString(name);
  // Sent one lower than the script gives it: 1 goes as 0, and 0 wraps to 255.
  request.Payload().WriteUInt8(static_cast<uint32_t>(code - 1) & 0xFF);
  // Just the value 1 counts as set; 2 or -1 is sent as 0.
  request.Payload().WriteUInt8(flag == 1 ? 1 : 0);
  request.WriteRawText(converted.Data(), converted.Position());
  request.Send(context);
  return ScriptStatus::Continue;
}

// Packet 16 carries the short text first, packet 1 the name first.
template <int32_t Number, bool TextFirst>
ScriptStatus SendNameAndShortText(ScriptContext& context, ScriptState& state) {
  // The text is on top of the name for both packets. TextFirst changes the order of writing, not
  // the order of popping.
  const StringBase& text = state.PopString();
  ByteBuffer converted;
  Utf8ToGameCharset(text, converted, 30);
  const StringBase& name = state.PopString();
  ClientRequest request(Number, ClientRequest::kByteLength);
  if (TextFirst) request.WriteRawText(converted.Data(), converted.Position());
  request.WriteGameString(name);
  if (!TextFirst) request.WriteRawText(converted.Data(), converted.Position());
  request.Send(context);
  return ScriptStatus::Continue;
}

ScriptStatus SendTwoLongTextsRequest(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  // Copied because it is still read after the next pop. The first text is popped last, so a
  // reference is enough for it.
  String second(state.PopString());
  const StringBase& first = state.PopString();
  const uint64_t firstPoints = CountUtf8CodePoints(first.Data(), first.Data() + first.Length());
  const uint64_t secondPoints = CountUtf8CodePoints(second.Data(), second.Data() + second.Length());
  // A text over the limit drops the whole request quietly: the script goes on and gets no error.
  if (firstPoints > kLongTextLimit || secondPoints > kLongTextLimit) return ScriptStatus::Continue;
  ClientRequest request(88, ClientRequest::kShortLength);
  request.Payload().WriteMarkedGameString(first.Data(), first.Length());
  request.Payload().WriteMarkedGameString(second.Data(), second.Length());
  // The byte is the negated value: 0 stays 0, 1 goes as 255, and 255 goes as 1.
  request.Payload().WriteUInt8(static_cast<uint32_t>(-value) & 0xFF);
  request.Send(context);
  return ScriptStatus::Continue;
}

// Packet 41: three game strings and a byte.
void SendThreeTextRequest(ScriptContext& context, const StringBase& a, const StringBase& b, const StringBase& c,
                          uint32_t value) {
  // Both operations below send through here, so a change of field order changes both of them.
  ClientRequest request(41, ClientRequest::kShortLength);
  request.WriteGameString(a);
  request.WriteGameString(b);
  request.WriteGameString(c);
  request.Payload().WriteUInt8(value & 0xFF);
  request.Send(context);
}

ScriptStatus SendThreeTextRequestFlagged(ScriptContext& context, ScriptState& state) {
  const int32_t flag = state.PopInt();
  // The texts come off in reverse, c first. Each is copied because all three are read after the
  // last pop.
  const String c(state.PopString());
  const String b(state.PopString());
  const String a(state.PopString());
  // Bit 1 is set whatever the flag is, so this form sends 3 for flag 1 and 2 otherwise.
  SendThreeTextRequest(context, a, b, c, (flag == 1 ? 1u : 0u) | 2u);
  return ScriptStatus::Continue;
}

ScriptStatus SendTwoTextRequest(ScriptContext& context, ScriptState& state) {
  const int32_t flag = state.PopInt();
  const String b(state.PopString());
  const String a(state.PopString());
  // The same packet with an empty third text and bit 1 clear, so the byte is 0 or 1. That keeps it
  // distinct from a three-text request whose third text happens to be empty.
  SendThreeTextRequest(context, a, b, String(), flag == 1 ? 1u : 0u);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterClientRequestOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SendByteRequest, SendByteRequest);
  table.Register(ScriptOp::SendCodedTextRequest, SendCodedTextRequest);
  table.Register(ScriptOp::SendTileRequest, SendTileRequest);
  table.Register(ScriptOp::SendNameCodeAndTextRequest, SendNameCodeAndTextRequest);
  table.Register(ScriptOp::SendShortTextAndNameRequest, SendNameAndShortText<16, true>);
  table.Register(ScriptOp::SendNameAndShortTextRequest, SendNameAndShortText<1, false>);
  table.Register(ScriptOp::SendTwoLongTextsRequest, SendTwoLongTextsRequest);
  table.Register(ScriptOp::SendThreeTextRequestFlagged, SendThreeTextRequestFlagged);
  table.Register(ScriptOp::SendTwoTextRequest, SendTwoTextRequest);
}

}  // namespace hlx
