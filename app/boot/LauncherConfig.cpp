/*
 * Turns the launcher configuration's bytes into three key-value maps and reads values back from
 * them. The bytes become UTF-8 text, an optional local file is appended, and each line is then
 * sorted by its prefix into messages, parameters or others. Later lines overwrite earlier ones, so
 * the local file wins over the given bytes.
 */
#include "app/boot/LauncherConfig.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "core/text/TextEncoding.h"

namespace hlx {

namespace {

// Bytes 0x80 to 0x9F go through the character set's table (its holes keep
// their own value); other bytes are their own code points; zero bytes vanish.
void AppendGameCharset(const uint8_t* bytes, uint64_t count, std::string& out) {
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    if (byte == 0) continue;
    uint32_t codePoint = byte;
    if (byte >= 0x80 && byte <= 0x9F && kGameCharsetToCodePoint[byte] != 0) codePoint = kGameCharsetToCodePoint[byte];
    if (codePoint < 0x80) {
      out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
      // A byte without a table entry ends here at the latest: 0xE9 becomes 0xC3 0xA9. Only table
      // values can need three bytes.
      out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
  }
}

void Store(StringHashMap& map, std::string_view key, std::string_view value) {
  auto result = map.FindOrInsert(key);
  result.node->value = String(value);
}

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

void HandleLine(LauncherConfig& config, std::string_view line) {
  if (StartsWith(line, "#") || StartsWith(line, "//")) return;
  StringHashMap* map = &config.others;
  if (StartsWith(line, LauncherConfig::kMessagePrefix)) {
    map = &config.messages;
    line.remove_prefix(std::string_view(LauncherConfig::kMessagePrefix).size());
  } else if (StartsWith(line, LauncherConfig::kParameterPrefix)) {
    map = &config.parameters;
    line.remove_prefix(std::string_view(LauncherConfig::kParameterPrefix).size());
  }
  // The first equals sign splits the line, so "a=b=c" stores "b=c" under "a". Nothing is trimmed,
  // and a line without the sign is dropped.
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  std::string value(line.substr(equals + 1));
  if (map == &config.messages) {
    // Only messages turn a written backslash and n into a real line break.
    for (size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 1)) {
      value.replace(at, 2, "\n");
    }
  }
  Store(*map, key, value);
}

}  // namespace

int32_t LauncherConfig::GetServerVersion() {
  const String* value = FindConfigValue(others, kServerVersionKey);
  if (value == nullptr) return 0;
  const std::string text(value->View());
  // Leading digits count, so "12x" gives 12; text without a number gives 0, like a missing key.
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The result points into the map, so don't keep it across a parse, which clears the maps.
const String* FindConfigValue(StringHashMap& map, std::string_view key) {
  auto it = map.Find(key);
  return it == map.end() ? nullptr : &it->value;
}

void ParseLauncherConfig(LauncherConfig& config, const uint8_t* bytes, uint64_t count, const std::string& extraPath) {
  std::string text;
  AppendGameCharset(bytes, count, text);
  config.parameters.Clear();
  config.messages.Clear();
  config.others.Clear();
  if (!extraPath.empty()) {
    std::ifstream extra(extraPath, std::ios::binary);
    if (extra) {
      // Keeps an unterminated last line from merging with the file's first. The file's bytes skip
      // the character conversion, so they must already be UTF-8.
      text.push_back('\n');
      text.append(std::istreambuf_iterator<char>(extra), std::istreambuf_iterator<char>());
    }
  }
  // Taken only once the text is complete, since appending could move the storage this view points
  // into.
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    // A CR LF pair yields an empty line between its two characters, skipped here.
    if (!line.empty()) HandleLine(config, line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace hlx
