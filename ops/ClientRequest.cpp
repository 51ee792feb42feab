/*
 * Builds one outgoing packet in memory and hands it over whole or not at all. The constructor
 * reserves the length field, operations append the payload behind it, and Send checks the size,
 * fills in the length and passes the bytes on. The UTF-8 conversion at the end stands apart and
 * works on a buffer of the caller's.
 */
#include "ops/ClientRequest.h"

#include "core/text/CharacterEncoding.h"
#include "script/vm/ScriptContext.h"

namespace hlx {

ClientRequest::ClientRequest(int32_t number, int32_t sizeKind)
    : number_(number),
      sizeKind_(sizeKind),
      lengthBytes_(sizeKind == kByteLength ? 1u : sizeKind == kShortLength ? 2u : 0u) {
  // Less the packet number byte, which the sender writes.
  buffer_.Resize((sizeKind == kShortLength ? kLargeBuffer : kSmallBuffer) - 1);
  for (uint32_t i = 0; i < lengthBytes_; ++i) buffer_.WriteUInt8(0);  // filled in by Send
}

void ClientRequest::WriteRawText(const uint8_t* bytes, uint64_t count) {
  buffer_.WriteBytes(bytes, count);
  buffer_.WriteUInt8(0);
}

uint32_t ClientRequest::PayloadLimit() const {
  if (sizeKind_ == kByteLength) return 255;
  if (sizeKind_ == kShortLength) return kLargeBuffer - 1 - 2;
  return sizeKind_ >= 0 ? static_cast<uint32_t>(sizeKind_) : 0;
}

uint64_t ClientRequest::PayloadSize() const { return buffer_.Position() - lengthBytes_; }

bool ClientRequest::Send(ScriptContext& context) { return Send(context, ScriptConnection::Active); }

bool ClientRequest::Send(ScriptContext& context, ScriptConnection connection) {
  if (buffer_.Failed()) return false;
  const uint64_t size = PayloadSize();
  // A size kind of 0 or more is the exact payload size: kind 3 with two bytes written is refused.
  if (sizeKind_ >= 0 ? size != static_cast<uint64_t>(sizeKind_) : size > PayloadLimit()) return false;
  if (lengthBytes_ == 1) buffer_.Data()[0] = static_cast<uint8_t>(size);
  // High byte first: a payload of 300 bytes is written as 1, then 44.
  if (lengthBytes_ == 2) {
    buffer_.Data()[0] = static_cast<uint8_t>(size >> 8);
    buffer_.Data()[1] = static_cast<uint8_t>(size);
  }
  if (context.requests == nullptr) return false;
  context.requests->SendRequest(connection, number_, sizeKind_, buffer_.Data(),
                                static_cast<uint32_t>(buffer_.Position()));
  return true;
}

// Counting goes on after the limit is reached, so the answer can exceed the number of bytes kept.
uint64_t Utf8ToGameCharset(const StringBase& text, ByteBuffer& out, uint64_t limit) {
  uint64_t codePoints = 0;
  uint64_t kept = 0;
  out.Reset();
  out.Resize(text.Length() + 1);
  for (uint64_t at = 0; at < text.Length(); ++codePoints) {
    const uint32_t codePoint = DecodeUtf8Char(text.Data(), at, text.Length());
    if (kept < limit) {
      out.WriteUInt8(static_cast<uint8_t>(CodePointToCp1252Char(static_cast<uint16_t>(codePoint))));
      ++kept;
    }
  }
  return codePoints;
}

}  // namespace hlx
