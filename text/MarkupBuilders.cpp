/*
 * Builds strings by copying input through and splicing generated text in at chosen places.
 * Shortcut insertion is a single left-to-right scan driven by a table that Add fills, while
 * template formatting alternates literal pieces with values taken in order from the buffer.
 */
#include "text/MarkupBuilders.h"

#include <cstdio>

#include "core/text/CharacterEncoding.h"
#include "text/TextMarkup.h"

namespace hlx {

void SpriteShortcutTable::Add(std::string text, int32_t spriteId, int32_t frame) {
  if (text.empty()) return;
  // Keeps the first-byte set free of duplicates; the scan relies on it to skip the entry loop for
  // most bytes.
  if (firstCharacters.find(text[0]) == std::string::npos) firstCharacters.push_back(text[0]);
  entries.push_back(SpriteShortcut{std::move(text), spriteId, frame});
}

void InsertSpriteShortcuts(const SpriteShortcutTable& table, std::string& output, std::string_view input) {
  if (table.entries.empty()) {
    output.assign(input);
    return;
  }
  // The output is cleared before the input is read, so the input must not view the output's own
  // storage.
  output.clear();
  output.reserve(input.size());
  bool inTag = false;
  size_t i = 0;
  while (i < input.size()) {
    const char c = input[i];
    // Bytes inside a tag are copied untouched; a "<" that is not closed therefore switches off
    // replacement for the rest of the text.
    if (inTag) {
      output.push_back(c);
      if (c == '>') inTag = false;
      ++i;
      continue;
    }
    if (c == '<') {
      output.push_back(c);
      inTag = true;
      ++i;
      continue;
    }
    if (table.firstCharacters.find(c) == std::string::npos) {
      output.push_back(c);
      ++i;
      continue;
    }
    bool matched = false;
    // The first matching entry wins, so with ":)" listed before ":))" the longer one is not
    // reached.
    for (const SpriteShortcut& entry : table.entries) {
      const size_t n = entry.text.size();
      if (n == 0 || i + n > input.size() || input.compare(i, n, entry.text) != 0) continue;
      char tag[48];
      if (entry.frame < 1) {
        std::snprintf(tag, sizeof tag, "<sprite=%d>", entry.spriteId);
      } else {
        std::snprintf(tag, sizeof tag, "<sprite=%d,%d>", entry.spriteId, entry.frame);
      }
      output += tag;
      // Resumes after the shortcut, so the tag just written is not scanned again.
      i += n;
      matched = true;
      break;
    }
    if (!matched) {
      output.push_back(c);
      ++i;
    }
  }
}

std::string FormatMessageTemplate(const MessageTemplate& message, ByteBuffer& buffer, const ValueTypeWidth& widthOf) {
  std::string output;
  const size_t n = message.parameterTypes.size();
  for (size_t i = 0; i < n; ++i) {
    if (i < message.pieces.size()) output += message.pieces[i];
    const int32_t type = message.parameterTypes[i];
    const int32_t width = widthOf ? widthOf(type) : 0;
    uint64_t value = 0;
    if (width >= 1 && width <= 8) {
      // Earlier bytes move up as each arrives: 0x01 then 0x02 gives 258.
      for (int32_t b = 0; b < width; ++b) value = (value << 8) | buffer.ReadUInt8();
    }
    // Keeps the low 32 bits without sign extension: a two-byte 0xFFFF stays 65535, a four-byte
    // 0xFFFFFFFF becomes -1.
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (message.formatter) {
      output += message.formatter(type, i, low);
    } else {
      output += std::to_string(low);
    }
  }
  if (n < message.pieces.size()) output += message.pieces[n];
  return output;
}

}  // namespace hlx
