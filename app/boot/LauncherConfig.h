// LauncherConfig: the launcher configuration downloaded from the game's web
// site, as three maps from key text to value text: "param=" lines, "msg="
// lines and every other key "=" value line.
//
// The config owns its maps and texts. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/containers/KeyedMaps.h"

namespace hlx {

class LauncherConfig {
 public:
  static constexpr int32_t kClientVersion = 917;
  static constexpr const char* kServerVersionKey = "server_version";
  static constexpr const char* kMessagePrefix = "msg=";
  static constexpr const char* kParameterPrefix = "param=";

  // "server_version" read as base-10 leading digits; 0 when absent.
  int32_t GetServerVersion();
  // A newer server than this client: not 0 and above the client's version.
  bool IsOutOfDate() {
    const int32_t version = GetServerVersion();
    return version != 0 && version > kClientVersion;
  }

  StringHashMap parameters;
  StringHashMap messages;
  StringHashMap others;
};

// Fills the three maps from the bytes (8-bit game character set). When the
// extra path is not empty and names a readable file, a line feed and that
// file's text follow the bytes.
void ParseLauncherConfig(LauncherConfig& config, const uint8_t* bytes, uint64_t count, const std::string& extraPath);

// Looks a key up in one of the maps; null when absent.
const String* FindConfigValue(StringHashMap& map, std::string_view key);

}  // namespace hlx
