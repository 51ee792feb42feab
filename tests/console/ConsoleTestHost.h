// The console's host as a test drives it: a frame clock the test sets, a
// held-key set, a clipboard string, the client's state and the packets the
// console queued.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/DebugOverlay.h"
#include "console/GameDeveloperConsole.h"

namespace hlx::test {

// Answers come mostly from public fields that a test may change between two calls, and requests
// mostly leave a trace in another field. A test therefore sets the inputs, runs a line and reads
// what was recorded. The fields are independent of each other: changing state does not change
// connected, so a test can be connected in a state where nothing should be sent.
class ConsoleTestHost : public GameConsoleHost {
 public:
  uint64_t FrameTimeMs() override { return now; }
  uint32_t TickCount() override { return ticks; }
  // Hands out the field's own address, so a caller that keeps the pointer sees later changes to
  // frames. The pointer is good only while the host lives.
  const uint64_t* FrameCounter() override { return &frames; }
  bool LeftButtonHeld() override { return leftHeld; }
  float PointerScale() override { return pointerScale; }
  bool KeyHeld(int32_t key) override { return held.count(key) != 0; }
  // A refusal leaves the earlier text in place, which lets a test tell a failed copy from an
  // overwritten clipboard.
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
  // The level is written even when there is no player; the result tells whether it counts.
  bool AccessLevel(int32_t& level) override {
    level = access;
    return hasPlayer;
  }
  // An empty string doubles as having no token, so one field covers both cases.
  bool DeviceToken(std::string& token) override {
    token = deviceToken;
    return !deviceToken.empty();
  }
  // Without a connection the body is dropped and nothing is recorded. Otherwise packets keeps the
  // order of sending, so packets[1] is the second one sent.
  bool QueueDeveloperCommand(const std::vector<uint8_t>& body) override {
    if (!connected) return false;
    packets.push_back(body);
    return true;
  }
  void StoreDirectLoginValue(const std::string& key, const std::string& value) override {
    stored.push_back(key + "=" + value);
  }
  bool PageKeysBrowseHistory() override { return pageKeysBrowse; }
  bool CanStartLogin() override { return true; }
  // Keeps the password readable, as in "someone:hunter2", so that a test can check that the login
  // got the real text while the output shows a masked one.
  bool StartDirectLogin(const std::string& user, const std::string& password, const std::string&) override {
    logins.push_back(user + ":" + password);
    return true;
  }
  bool SetLobbyServer(int32_t world, const std::string& host, uint16_t first, uint16_t second) override {
    lobby = std::to_string(world) + " " + host + " " + std::to_string(first) + " " + std::to_string(second);
    return true;
  }
  bool HoldDirectLoginCredentials(const std::string& user, const std::string&) override {
    heldUser = user;
    return true;
  }
  bool HasOAuthAccessToken() override { return hasAccessToken; }
  // Shares the logins list with the other kinds of login, so their relative order can be read
  // back.
  bool StartLobbyLogin() override {
    logins.push_back("lobby-sso");
    return true;
  }
  bool StartOAuthWorldLogin() override {
    logins.push_back("game-sso");
    return true;
  }
  // The flag takes the value of loginFlagsAvailable, so a refused call leaves it false.
  bool DisableAutoWorldSelect() override {
    autoWorldSelectDisabled = loginFlagsAvailable;
    return loginFlagsAvailable;
  }
  bool EnableDesktopOneTimeLogin() override {
    oneTimeLogin = loginFlagsAvailable;
    return loginFlagsAvailable;
  }
  std::string WebDomain() override { return "localhost"; }
  DebugOverlayManager* Overlays() override { return &overlays; }
  bool DeleteCaches() override {
    ++cacheDeletions;
    return true;
  }
  bool CameraPositions(WorldPosition& position, WorldPosition& lookAt) override {
    position = cameraPosition;
    lookAt = cameraLookAt;
    return hasCamera;
  }
  // An unknown id returns false and leaves value untouched, while a stored 0 is still a successful
  // read.
  bool ReadVarBit(uint32_t id, int32_t& value) override {
    auto it = varBits.find(id);
    if (it == varBits.end()) return false;
    value = it->second;
    return true;
  }
  bool ReadVarp(uint32_t id, std::string& text) override {
    auto it = varps.find(id);
    if (it == varps.end()) return false;
    text = it->second;
    return true;
  }
  // Reports whether there was a connection to drop, so a second call in a row returns false.
  bool DropConnection() override {
    const bool was = connected;
    connected = false;
    return was;
  }
  bool ToggleDebugCamera() override {
    debugCamera = !debugCamera;
    return hasCamera;
  }
  bool TogglePanorama() override { return false; }
  bool ToggleEntityOverlays() override {
    entityOverlays = !entityOverlays;
    return true;
  }
  bool LocalPlayerTile(int32_t& level, int32_t& tileX, int32_t& tileZ) override {
    level = tile[0], tileX = tile[1], tileZ = tile[2];
    return hasPlayer;
  }
  bool RendererStrings(std::string&, std::string&, std::string&, std::vector<std::string>& extensions) override {
    extensions = rendererExtensions;
    return true;
  }

  // Time moves only when a test changes it, which makes waits exact: a two-second pause that
  // starts at 1000 ends at 3000.
  uint64_t now = 1000;
  uint32_t ticks = 0;
  uint64_t frames = 0;
  bool leftHeld = false;
  float pointerScale = 1.0f;
  bool pageKeysBrowse = false;
  std::string heldUser;
  bool hasAccessToken = false;
  bool loginFlagsAvailable = true;  // false: a client without the login controller's flags
  bool autoWorldSelectDisabled = false;
  bool oneTimeLogin = false;
  int32_t cacheDeletions = 0;
  bool hasCamera = true;
  WorldPosition cameraPosition, cameraLookAt;
  std::map<uint32_t, int32_t> varBits;
  std::map<uint32_t, std::string> varps;
  bool debugCamera = false;
  bool entityOverlays = false;
  int32_t tile[3] = {0, 3200, 3200};
  std::vector<std::string> rendererExtensions;
  std::set<int32_t> held;
  std::string clipboard;
  bool clipboardTakesText = true;
  std::string deviceToken;
  int32_t language = 0;
  // The command tests treat 0 as production. A nonzero value admits the deployed-only commands and
  // also passes the access gate.
  int32_t deployment = 1;
  int32_t state = 10;
  int32_t session = 0;
  // With deployment 0 the access gate needs a level above 1, so this default passes it.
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
