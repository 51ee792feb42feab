/*
 * Keeps the client uid in step with its text form in the store. Open starts the load; once the
 * store is ready, LoadUid decodes the text or falls back to the unset uid and writes that back.
 * SetUid goes the other way, encoding a fresh uid over the stored text.
 */
#include "settings/PlayerSettings.h"

#include <cstdio>

namespace hlx {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

PlayerSettings::PlayerSettings() { uid.fill(0xFF); }

void PlayerSettings::Open(const std::string& gameFolder) {
  // The callback holds this, so the object must stay at its address until the store is ready.
  GetSettingsNode(store, gameFolder, kTable, [this](SettingsStore& ready) { LoadUid(ready); });
}

std::string PlayerSettings::EncodeUid(const Uid& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

bool PlayerSettings::DecodeUid(const std::string& text, Uid& out) {
  if (text.size() < kUidTextLength) return false;
  Uid decoded;
  for (size_t i = 0; i < kUidBytes; ++i) {
    int high = HexDigit(text[2 * i]);
    int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // For example "7F" gives 7 << 4 | 15 = 127.
    decoded[i] = static_cast<uint8_t>(high << 4 | low);
  }
  out = decoded;
  return true;
}

void PlayerSettings::LoadUid(SettingsStore& ready) {
  uint64_t stored = ready.GetLength(kUidKey);
  if (stored != 0) {
    std::string text(static_cast<size_t>(stored) + 1, '\0');
    uint64_t length = stored + 1;
    if (ready.GetString(text.data(), length, kUidKey)) {
      text.resize(static_cast<size_t>(length));
      // DecodeUid looks at the first 48 characters only, so anything counted after them, such as a
      // terminator, is ignored.
      if (DecodeUid(text, uid)) return;
    }
  }
  uid.fill(0xFF);
  std::string unset = EncodeUid(uid);
  ready.SetString(kUidKey, unset.data(), unset.size());
}

void PlayerSettings::SetUid(const Uid& fresh) {
  uid = fresh;
  std::string text = EncodeUid(uid);
  store.SetString(kUidKey, text.data(), text.size());
}

std::unique_ptr<PlayerSettings> CreatePlayerSettings(const std::string& gameFolder) {
  auto player = std::make_unique<PlayerSettings>();
  player->Open(gameFolder);
  return player;
}

}  // namespace hlx
