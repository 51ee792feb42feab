// The console's host as a test drives it: a frame clock the test sets, a
// held-key set, a clipboard string, the client's state and the packets the
// console queued.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/DebugOverlay.h"
#include "console/GameDeveloperConsole.h"

namespace hlx::test {

class ConsoleTestHost : public GameConsoleHost {
 public:
  uint64_t FrameTimeMs() override { return now; }
  bool KeyHeld(int32_t key) override { return held.count(key) != 0; }
  bool SetClipboardText(const std::string& text) override {
    if (!clipboardTakesText) return false;
    clipboard = text;
    return true;
  }
  std::string GetClipboardText() override { return clipboard; }
  int32_t DisplayLanguage() override { return language; }
  int32_t DeploymentMode() override { return deployment; }
  int32_t ClientState() override { return state; }
  int32_t SessionKind() override { return session; }
  bool AccessLevel(int32_t& level) override {
    level = access;
    return hasPlayer;
  }
  bool DeviceToken(std::string& token) override {
    token = deviceToken;
    return !deviceToken.empty();
  }
  bool QueueDeveloperCommand(const std::vector<uint8_t>& body) override {
    if (!connected) return false;
    packets.push_back(body);
    return true;
  }
  void StoreDirectLoginValue(const std::string& key, const std::string& value) override {
    stored.push_back(key + "=" + value);
  }
  bool CanStartLogin() override { return true; }
  bool StartDirectLogin(const std::string& user, const std::string& password, const std::string&) override {
    logins.push_back(user + ":" + password);
    return true;
  }
  bool SetLobbyServer(int32_t world, const std::string& host, uint16_t first, uint16_t second) override {
    lobby = std::to_string(world) + " " + host + " " + std::to_string(first) + " " + std::to_string(second);
    return true;
  }
  DebugOverlayManager* Overlays() override { return &overlays; }

  uint64_t now = 1000;
  std::set<int32_t> held;
  std::string clipboard;
  bool clipboardTakesText = true;
  std::string deviceToken;
  int32_t language = 0;
  int32_t deployment = 1;
  int32_t state = 10;
  int32_t session = 0;
  int32_t access = 2;
  bool hasPlayer = true;
  bool connected = true;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<std::string> stored;
  std::vector<std::string> logins;
  std::string lobby;
  DebugOverlayManager overlays;
};

}  // namespace hlx::test
