/*
 * Turns the embedded table of shader files into plain GLSL text on demand. A request enters
 * through GetSource, which decodes the base64, inflates the zlib stream, resolves the includes and
 * keeps the result in a static slot. ResolveIncludes finds names with FindFile and calls GetSource
 * again for each file it inserts, so one request can fill several slots. GetStageSource picks a
 * stage from the file's extension and streams the same text behind it. A non-empty slot counts as
 * decoded, which is how Clear forces fresh decoding.
 */
#include "render/shaders/ShaderFileStore.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "core/text/TextEncoding.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

static_assert(kShaderFileIdCount == kShaderFileCount, "every embedded file has an id");

namespace {

constexpr char kIncludeDirective[] = "#include";
constexpr size_t kIncludeLength = sizeof(kIncludeDirective) - 1;
constexpr size_t kInflateChunk = 4096;

// The decoded texts; an empty slot has not been decoded yet.
std::array<std::string, kShaderFileCount>& Slots() {
  static std::array<std::string, kShaderFileCount> slots;
  return slots;
}

int32_t Base64Value(char c) {
  // Plain char may be signed, so the cast comes before the range test, and bytes of 128 and above
  // never index the table.
  const uint8_t byte = static_cast<uint8_t>(c);
  if (byte >= 128) return -1;
  const int32_t value = GetBase64Alphabet().decode[byte];
  // The decode table also knows the variant alphabet's two characters.
  if (value < 0 || c == '*' || c == '-') return -1;
  return value;
}

}  // namespace

bool DecodeShaderBase64(const char* text, std::string& out) {
  out.clear();
  const size_t count = std::strlen(text);
  out.reserve(count * 3 / 4);
  for (size_t i = 0; i < count; i += 4) {
    // The first "=" ends the data.
    if (text[i] == '=') break;
    int32_t values[4] = {0, 0, 0, 0};
    int32_t present = 0;
    for (size_t k = 0; k < 4 && i + k < count; ++k) {
      const int32_t value = text[i + k] == '=' ? -1 : Base64Value(text[i + k]);
      if (value < 0) {
        // Only a bad character at the start of a group is an error. Later in a group it ends the
        // data, and the bytes already complete are kept.
        if (k == 0) return false;
        break;
      }
      values[k] = value;
      present = static_cast<int32_t>(k) + 1;
    }
    // A lone character carries 6 bits, too few for a byte, so it adds nothing.
    if (present < 2) break;
    // Four 6-bit values form 24 bits, read out from the top. "QUI=" gives 16, 20, 8 with present
    // 3, so group is 0x414200 and the two bytes "AB" come out.
    const uint32_t group = (static_cast<uint32_t>(values[0]) << 18) | (static_cast<uint32_t>(values[1]) << 12) |
                           (static_cast<uint32_t>(values[2]) << 6) | static_cast<uint32_t>(values[3]);
    out.push_back(static_cast<char>(group >> 16));
    if (present > 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (present > 3) out.push_back(static_cast<char>(group & 0xFF));
    if (present < 4) break;
  }
  return true;
}

bool InflateShaderBlob(const uint8_t* bytes, size_t length, std::string& out) {
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(length);
  // Window bits 0: the window size comes from the stream's header.
  if (inflateInit2(&stream, 0) != Z_OK) return false;
  unsigned char buffer[kInflateChunk];
  for (;;) {
    // The same buffer is offered afresh each turn, so 10000 inflated bytes are appended as 4096,
    // 4096 and 1808. On failure, bytes of earlier turns stay in `out`; GetSource clears them.
    stream.next_out = buffer;
    stream.avail_out = kInflateChunk;
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR) {
      inflateEnd(&stream);
      return false;
    }
    out.append(reinterpret_cast<const char*>(buffer), kInflateChunk - stream.avail_out);
    if (result == Z_STREAM_END) break;
    // A stream cut short makes no more progress: it is corrupt, not endless.
    if (result == Z_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0)) {
      inflateEnd(&stream);
      return false;
    }
  }
  inflateEnd(&stream);
  return true;
}

const char* ShaderFileStore::GetName(int32_t index) {
  if (index < 0 || index >= kShaderFileCount) index = 0;
  return kShaderFileTable[index].name;
}

std::string ShaderFileStore::DecodedName(int32_t index) {
  std::string name;
  // A failed decode can leave the bytes of earlier groups in `name`, so they are dropped.
  if (!DecodeShaderBase64(GetName(index), name)) name.clear();
  return name;
}

int32_t ShaderFileStore::FindFile(const char* name, size_t length) {
  // Decoded one after another from index 0: this runs only on first decoding.
  std::string decoded;
  for (int32_t index = 0; index < kShaderFileCount; ++index) {
    if (!DecodeShaderBase64(kShaderFileTable[index].name, decoded)) continue;
    // The length is compared first, which keeps memcmp inside both names; `name` need not be
    // zero-terminated.
    if (decoded.size() == length && std::memcmp(decoded.data(), name, length) == 0) return index;
  }
  return -1;
}

int32_t ShaderFileStore::ResolveIncludes(std::string& text, int32_t budget) {
  int32_t replaced = 0;
  size_t position = 0;
  while (budget > 0) {
    const size_t directive = text.find(kIncludeDirective, position);
    if (directive == std::string::npos) break;
    const size_t open = text.find('"', directive + kIncludeLength);
    if (open == std::string::npos) break;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    const int32_t file = FindFile(text.data() + open + 1, close - open - 1);
    // An unknown file stops resolution: this and every later directive stay.
    if (file < 0) break;
    const std::string included = GetSource(file);
    // Everything from the directive through the closing quote goes. For `#include "a.inc"` at
    // position 0 the quotes are at 9 and 15, so 16 characters are replaced.
    text.replace(directive, close + 1 - directive, included);
    // The inserted text is scanned as well (it arrives resolved).
    position = directive;
    ++replaced;
    --budget;
  }
  return replaced;
}

const char* ShaderFileStore::GetSource(int32_t index) {
  if (index < 0 || index >= kShaderFileCount) index = 0;
  // The reference stays valid through the nested GetSource calls, because the array never moves
  // its strings. The slot is filled only after those calls return, so include chains must be free
  // of cycles.
  std::string& slot = Slots()[index];
  if (!slot.empty()) return slot.c_str();
  std::string text;
  const char* stored = kShaderFileTable[index].source;
  std::string bytes;
  if (stored != nullptr && DecodeShaderBase64(stored, bytes) &&
      InflateShaderBlob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text)) {
    ResolveIncludes(text);
  } else {
    text.clear();
  }
  // Assigning through c_str keeps the text up to its first zero byte, which is as far as callers
  // of the returned pointer can read.
  slot.assign(text.c_str());
  return slot.c_str();
}

std::string ShaderFileStore::GetStageSource(int32_t index) {
  const std::string name = DecodedName(index);
  // Without this test a shorter name would make the start of the substring wrap around.
  if (name.size() < 3) return {};
  const std::string extension = name.substr(name.size() - 3);
  uint32_t stage = 0;
  if (extension == ".fs") {
    stage = kFragmentStage;
  } else if (extension == ".vs") {
    stage = kVertexStage;
  } else {
    return {};
  }
  ShaderSourceStream stream(stage);
  stream << GetSource(index);
  return stream.str();
}

void ShaderFileStore::Clear() {
  for (std::string& slot : Slots()) slot.clear();
}

}  // namespace hlx
