/*
 * Reads, changes and persists client variables through one value table keyed by id. Get fills the
 * table from the settings node the first time a persisted variable is read after the node is
 * ready, and otherwise falls back on the definition's default. Set goes through SetValue, where
 * the lifetime decides whether the value is written to the node, parked until the node is ready,
 * or has its id marked as changed. The bit calls are built on Get and Set and so follow the same
 * rules.
 */
#include "app/client/ClientVariableStore.h"

#include <cstdlib>

#include "app/startup/PooledTables.h"

namespace hlx {

namespace {

// The first limit code points of UTF-8 text (a code point is its lead byte
// and the continuation bytes after it).
std::string CutCodePoints(const std::string& text, uint64_t limit) {
  // The limit is tested before a lead byte is counted, so the cut falls just before the first code
  // point too many and splits none. With limit 80 and 81 two-byte characters it fires at i = 160
  // and keeps 160 bytes.
  uint64_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

uint64_t CodePoints(const std::string& text) {
  uint64_t count = 0;
  for (char c : text) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

// Bit-range mask in 64 bits, so a range of all 32 bits is all ones; a range
// whose lowest bit lies above its highest has none.
bool RangeMask(const VariableBitDefinition& definition, uint64_t& mask) {
  if (definition.lowest < 0 || definition.highest > 31 || definition.lowest > definition.highest) return false;
  // Bits 4 to 7 give width 4 and mask 0xF; bits 0 to 31 give width 32, a shift count too large for
  // a 32-bit type.
  const int width = definition.highest - definition.lowest + 1;
  mask = (uint64_t{1} << width) - 1;
  return true;
}

}  // namespace

// Compares just the fields that the type uses. Values of different types are unequal even when the
// numbers match, as with Int 5 and Long 5.
bool VariableValue::Equals(const VariableValue& a, const VariableValue& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case VariableType::Int: return a.intValue == b.intValue;
    case VariableType::Long: return a.longValue == b.longValue;
    case VariableType::Text: return a.text == b.text;
    case VariableType::Coordinate:
      return a.intValue == b.intValue && a.coordinate[0] == b.coordinate[0] && a.coordinate[1] == b.coordinate[1] &&
             a.coordinate[2] == b.coordinate[2];
  }
  return false;
}

void ClientVariableStore::Open(const std::string& gameFolder) {
  GetSettingsNode(node, gameFolder, kNodeName, [this](SettingsStore&) { OnNodeReady(); });
}

void ClientVariableStore::OnNodeReady() {
  enabled = true;
  // The map has one entry per id, so the last value set while waiting is the one written. The
  // entry points at the caller's definition, which has to live until this runs.
  for (auto& [id, entry] : unwritten) {
    Write(*entry.first, entry.second);
    loadedIds.insert(id);  // the session's value is newer than the stored one
  }
  unwritten.clear();
}

VariableValue ClientVariableStore::Get(const ClientVariableDefinition& definition) {
  const int32_t id = definition.id;
  // While the node is not ready the id is not marked as loaded, so an early Get answers from the
  // table or the default and a later one still reads the node.
  if (enabled && definition.lifetime == VariableLifetime::Persisted && !loadedIds.count(id)) {
    const std::string key = std::to_string(id);
    VariableValue read = definition.defaultValue;
    bool known = true;
    switch (definition.defaultValue.type) {
      case VariableType::Int: node.GetInt(read.intValue, key); break;
      case VariableType::Long:
      case VariableType::Text: {
        const uint64_t length = node.GetLength(key);
        if (length > 0) {
          std::string text(length + 1, '\0');
          uint64_t capacity = length + 1;
          node.GetString(text.data(), capacity, key);
          text.resize(length);
          if (read.type == VariableType::Long) {
            read.longValue = std::strtoll(text.c_str(), nullptr, 10);
          } else {
            read.text = text;
          }
        }
        break;
      }
      // Coordinates are not read from the node; skipping the table write keeps one that was set
      // this session.
      default: known = false; break;
    }
    if (known) values[id] = read;
    loadedIds.insert(id);
  }
  auto found = values.find(id);
  return found == values.end() ? definition.defaultValue : found->second;
}

VariableValue ClientVariableStore::Set(const ClientVariableDefinition& definition, const VariableValue& value) {
  // Cutting before SetValue makes its change check compare the text that is kept, so setting the
  // same overlong text again marks nothing new.
  if (definition.lifetime == VariableLifetime::Transmitted && value.type == VariableType::Text &&
      CodePoints(value.text) > kTransmittedTextLimit) {
    VariableValue cut = value;
    cut.text = CutCodePoints(value.text, kTransmittedTextLimit);
    return SetValue(definition, cut);
  }
  return SetValue(definition, value);
}

void ClientVariableStore::Write(const ClientVariableDefinition& definition, const VariableValue& value) {
  const std::string key = std::to_string(definition.id);
  switch (value.type) {
    case VariableType::Int: node.SetInt(key, value.intValue); break;
    case VariableType::Long: node.SetInt(key, value.longValue); break;
    case VariableType::Text: node.SetString(key, value.text.data(), value.text.size()); break;
    case VariableType::Coordinate: break;  // never stored
  }
}

VariableValue ClientVariableStore::SetValue(const ClientVariableDefinition& definition, const VariableValue& value) {
  if (definition.lifetime == VariableLifetime::Persisted) {
    if (enabled) {
      Write(definition, value);
    } else {
      unwritten[definition.id] = {&definition, value};
    }
  } else if (definition.lifetime == VariableLifetime::Transmitted &&
             !VariableValue::Equals(value, Get(definition))) {
    changedIds[definition.id] = true;
  }
  // Stored last because the comparison above needs the old value from Get.
  values[definition.id] = value;
  return value;
}

int32_t ClientVariableStore::GetBits(const VariableBitDefinition& definition) {
  uint64_t mask = 0;
  if (definition.base == nullptr || !RangeMask(definition, mask)) return 0;
  const uint32_t v = static_cast<uint32_t>(Get(*definition.base).intValue);
  // The word 0xA5 read over bits 4 to 7 gives 0xA.
  return static_cast<int32_t>((v >> definition.lowest) & mask);
}

VariableValue ClientVariableStore::SetBits(const VariableBitDefinition& definition, int32_t n, bool& accepted) {
  accepted = false;
  if (definition.base == nullptr) return VariableValue();
  const uint32_t v = static_cast<uint32_t>(Get(*definition.base).intValue);
  const uint32_t word = ReplaceVariableBits(v, definition.lowest, definition.highest, n, accepted);
  return Set(*definition.base, VariableValue::Int(static_cast<int32_t>(word)));
}

}  // namespace hlx
