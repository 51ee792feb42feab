// PlayerSettings: the "player" settings node and the client uid, 24 bytes that
// identify this installation to the servers.
//
// Owns its SettingsStore; the uid is stored under "uid" as 48 upper-case hex
// digits. All 0xFF means no uid has been assigned. A stored text that is not
// 48 hex digits is rejected: the uid stays unset and the unset text replaces
// the bad one. Main thread only (the load runs as the store's ready callback).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "settings/SettingsStore.h"

namespace hlx {

class PlayerSettings {
 public:
  static constexpr const char* kTable = "player";
  static constexpr const char* kUidKey = "uid";
  static constexpr size_t kUidBytes = 24;
  static constexpr size_t kUidTextLength = 48;
  using Uid = std::array<uint8_t, kUidBytes>;

  PlayerSettings();
  // Opens the "player" node of a game folder with LoadUid as its ready callback.
  void Open(const std::string& gameFolder);
  void LoadUid(SettingsStore& store);
  // A new uid from the server: kept and stored in the same text form.
  void SetUid(const Uid& uid);
  const Uid& GetUid() const { return uid; }
  bool Loaded() const { return store.Loaded(); }
  SettingsStore& Store() { return store; }

  static std::string EncodeUid(const Uid& uid);
  // False (and out untouched) unless text starts with 48 hex digits.
  static bool DecodeUid(const std::string& text, Uid& out);

 private:
  SettingsStore store;
  Uid uid;
};

std::unique_ptr<PlayerSettings> CreatePlayerSettings(const std::string& gameFolder);

}  // namespace hlx
