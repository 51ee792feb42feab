// ClientRequest: one outgoing client packet that a script operation builds,
// in a buffer of the size the outgoing packet pool gives its kind.
//
// The pool keeps two buffer sizes: kSmallBuffer (260 bytes) for fixed packets
// and packets with a 1-byte length, kLargeBuffer (10000 bytes) for packets
// with a 16-bit length. The buffer holds the packet number byte too, so a
// payload may use the rest less the length field. A write past the end fails
// the request; a length that does not fit its field or its buffer is refused
// (never wrapped), and a refused request sends nothing.
//
// The request owns its buffer until Send hands the bytes to the context's
// sender (which picks the connection; without one nothing is sent). Main
// thread only, inside a script operation.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"

namespace hlx {

struct ScriptContext;
enum class ScriptConnection : uint8_t;

class ClientRequest {
 public:
  static constexpr uint32_t kSmallBuffer = 260;
  static constexpr uint32_t kLargeBuffer = 10000;
  static constexpr int32_t kByteLength = -1;
  static constexpr int32_t kShortLength = -2;

  ClientRequest(int32_t number, int32_t sizeKind);

  ByteBuffer& Payload() { return buffer_; }
  // The game string of a UTF-8 text: one byte per code point, then a zero.
  void WriteGameString(const StringBase& text) { buffer_.WriteGameString(text.Data(), text.Length()); }
  // Bytes already in the game character set, then a zero.
  void WriteRawText(const uint8_t* bytes, uint64_t count);

  // The largest payload (after the length field) this packet may carry.
  uint32_t PayloadLimit() const;
  // The payload size so far, after the length field.
  uint64_t PayloadSize() const;
  // Fills in the length field and hands the packet to the sender. False,
  // with nothing sent, when a write failed or the payload does not fit.
  bool Send(ScriptContext& context, ScriptConnection connection);
  bool Send(ScriptContext& context);

 private:
  int32_t number_;
  int32_t sizeKind_;
  uint32_t lengthBytes_;
  ByteBuffer buffer_;
};

// The text converted code point by code point to the game character set into
// `out` (replacing its content, at most `limit` bytes kept); answers the
// number of code points.
uint64_t Utf8ToGameCharset(const StringBase& text, ByteBuffer& out, uint64_t limit);

}  // namespace hlx
