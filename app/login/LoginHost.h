// LoginHost: what the login steps ask of the application they run in.
//
// The application implements it; the login objects keep a reference and own
// nothing of it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

class ByteBuffer;
struct LoginStall;
struct ServerAddress;

class LoginHost {
 public:
  virtual ~LoginHost() = default;
  virtual int32_t CurrentClientState() = 0;
  // Tells the client-state observers, then stores the state.
  virtual void SetClientState(int32_t state) = 0;
  // Fades the music of the login screens out; nothing when there is no sound.
  virtual void FadeOutLoginMusic(float seconds) = 0;
  // Tells the launcher whether the player is in a game world.
  virtual void TellLauncherInGame(bool inGame) = 0;
  // The login block waits until every archive it reports is loaded, and
  // reports the checksum word of each one's index.
  virtual bool ArchiveReady(int32_t archive) = 0;
  virtual uint32_t ArchiveChecksum(int32_t archive) = 0;
  // The authenticator trust value stored for an account hash; false when none.
  virtual bool ReadTrustValue(int32_t accountHash, int32_t& value) = 0;
  virtual void StoreTrustValue(int32_t accountHash, int32_t value) = 0;
  // The "login" values: "atotp" (the last account hash) and the display
  // name ("dn", or "dn-" outside the live environment); false when absent.
  virtual bool ReadLoginValue(const std::string& key, std::string& value) = 0;
  virtual void StoreLoginValue(const std::string& key, const std::string& value) = 0;
  // Hands a page address to the desktop's browser; false when it could not.
  virtual bool OpenUrl(const std::string& url) = 0;
  // A login stage ran out of time or its connect failed, and the connection
  // was reset: told at once, with what comes next (a retry on the other
  // port, or the end of the attempt), so that the player hears of a silent
  // server when it happens.
  virtual void ReportStall(const LoginStall& stall) = 0;
  // The lobby session step of the login screen is not running.
  virtual bool LobbyStepIdle() = 0;
  // A world login succeeded: the client's local player record starts afresh
  // with the player index the server gave (-1 when out of range) and the
  // access level of the success block.
  virtual void StartLocalPlayer(int32_t playerIndex, int32_t accessLevel) = 0;
  // A world switch lost its new world: when the switch flag of the world
  // list is set, the current world goes back to the previous one (when that
  // one is known), the game connection parks its socket and true comes back.
  virtual bool RestorePreviousWorld() = 0;
  // A world switch names the world to log in to: true with the address
  // filled in from it; false when no target is known (the address stays).
  virtual bool SwitchTarget(ServerAddress& address) = 0;
  // The client-variable transfer of a world login: the store is emptied
  // when it starts, then each chunk's entries (from the chunk's position to
  // its end) are stored; false when the rest of a chunk had to be dropped.
  virtual void ClearClientVariables() = 0;
  virtual bool StoreClientVariables(ByteBuffer& entries) = 0;
};

}  // namespace hlx
