// Markup builders: EscapeMarkup neutralises "<" and ">" in text that must
// not carry markup (server names, chat, script strings); InsertSpriteShortcuts
// replaces shortcut texts with sprite tags outside existing tags;
// FormatMessageTemplate fills a message template with typed parameters read
// from a packet.
//
// Stateless functions; the shortcut table is the client's. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/text/CharacterEncoding.h"  // EscapeMarkup

namespace hlx {

struct SpriteShortcut {
  std::string text;
  int32_t spriteId = -1;
  int32_t frame = 0;
};

struct SpriteShortcutTable {
  std::vector<SpriteShortcut> entries;  // table order is match priority
  std::string firstCharacters;         // every byte that begins some shortcut
  bool enabled = false;

  void Add(std::string text, int32_t spriteId, int32_t frame);
};

void InsertSpriteShortcuts(const SpriteShortcutTable& table, std::string& output, std::string_view input);

// A message template: n + 1 pieces and n typed parameters. The formatter,
// when present, turns (type id, parameter index, value) into text.
struct MessageTemplate {
  std::vector<std::string> pieces;
  std::vector<int32_t> parameterTypes;
  std::function<std::string(int32_t type, size_t parameter, int32_t value)> formatter;
};

// The byte width of a parameter type (1 to 8 are read; others read nothing).
using ValueTypeWidth = std::function<int32_t(int32_t type)>;

// Reads each parameter big-endian through the bounded buffer (a short
// buffer reads zeros and is marked failed; the caller drops the packet).
std::string FormatMessageTemplate(const MessageTemplate& message, ByteBuffer& buffer, const ValueTypeWidth& widthOf);

}  // namespace hlx
