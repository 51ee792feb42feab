#include "protocol/FieldTransformReader.h"

#include "core/text/String.h"

namespace hlx {

// Codes, with w0..w3 the wire bytes in order:
//   8-bit:  0 w0, 1 w0-128, 2 -w0, 3 128-w0 (mod 256)
//   16-bit: 0 big-endian, 1 little-endian, 2 BE with the low byte minus 128, 3 LE likewise
//   24-bit: 0 w0 w1 w2, 1 w2 w1 w0, 2 w0 w2 w1, 3 w1 w0 w2 (most significant first)
//   32-bit: 0 w0 w1 w2 w3, 1 w3 w2 w1 w0, 2 w2 w3 w0 w1, 3 w1 w0 w3 w2
uint32_t FieldTransformReader::U8(int code) {
  if (code < 0 || code > 3) return 0;
  const uint32_t w = in.ReadUInt8();
  switch (code) {
    case 0: return w;
    case 1: return (w - 128) & 0xFF;
    case 2: return (0 - w) & 0xFF;
    default: return (128 - w) & 0xFF;
  }
}

uint32_t FieldTransformReader::U16(int code) {
  if (code < 0 || code > 3) return 0;
  const uint32_t w0 = in.ReadUInt8();
  const uint32_t w1 = in.ReadUInt8();
  switch (code) {
    case 0: return (w0 << 8) | w1;
    case 1: return (w1 << 8) | w0;
    case 2: return (w0 << 8) | ((w1 - 128) & 0xFF);
    default: return (w1 << 8) | ((w0 - 128) & 0xFF);
  }
}

uint32_t FieldTransformReader::U24(int code) {
  if (code < 0 || code > 3) return 0;
  const uint32_t w0 = in.ReadUInt8(), w1 = in.ReadUInt8(), w2 = in.ReadUInt8();
  switch (code) {
    case 0: return (w0 << 16) | (w1 << 8) | w2;
    case 1: return (w2 << 16) | (w1 << 8) | w0;
    case 2: return (w0 << 16) | (w2 << 8) | w1;
    default: return (w1 << 16) | (w0 << 8) | w2;
  }
}

uint32_t FieldTransformReader::U32(int code) {
  if (code < 0 || code > 3) return 0;
  const uint32_t w0 = in.ReadUInt8(), w1 = in.ReadUInt8(), w2 = in.ReadUInt8(), w3 = in.ReadUInt8();
  switch (code) {
    case 0: return (w0 << 24) | (w1 << 16) | (w2 << 8) | w3;
    case 1: return (w3 << 24) | (w2 << 16) | (w1 << 8) | w0;
    case 2: return (w2 << 24) | (w3 << 16) | (w0 << 8) | w1;
    default: return (w1 << 24) | (w0 << 16) | (w3 << 8) | w2;
  }
}

std::vector<uint8_t> FieldTransformReader::Bytes(uint32_t n, int code) {
  std::vector<uint8_t> out;
  Bytes(n, code, out);
  return out;
}

bool FieldTransformReader::Bytes(uint32_t n, int code, std::vector<uint8_t>& out) {
  out.clear();
  if (code < 0 || code > 3 || n > in.Remaining()) {
    if (n > in.Remaining()) in.MarkFailed();
    return !in.Failed();
  }
  out.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = static_cast<uint8_t>(in.ReadUInt8());
    if (code >= 2) b = static_cast<uint8_t>(b - 128);
    out[code == 1 || code == 3 ? n - 1 - i : i] = b;
  }
  if (in.Failed()) {
    out.clear();
    return false;
  }
  return true;
}

int32_t FieldTransformReader::SmartMinus1() {
  if (in.Remaining() == 0) {
    in.MarkFailed();
    return 0;
  }
  const uint32_t first = in.Data()[in.Position()];
  if (first < 128) return static_cast<int32_t>(in.ReadUInt8()) - 1;
  return static_cast<int32_t>(in.ReadUInt16() & 0x7FFF) - 1;
}

std::string FieldTransformReader::Text() {
  String text;
  in.ReadGameString(text);
  return std::string(text.begin(), text.end());
}

}  // namespace hlx
