// LobbyConnectStages: the client's own session on the lobby connection while
// the client is in state 23 (login screen with the lobby connection).
//
// It connects the lobby connection to the lobby address, sends the lobby
// login packet (a fresh session key in an RSA block, the client details in an
// XTEA-enciphered region), reads the one-byte reply and, on 2, keys the
// connection's two opcode ciphers from the session key. Started and stopped
// by its client-state observer; advanced by the game tick.
//
// Owned by the application. It does not own the connection, the address,
// the login key or the details it sends. It owns the lobby session record:
// its stage, its session key and the connect reply are kept there and
// nowhere else, and the scripts read that record in place. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/tick/ClientState.h"
#include "core/buffer/TextRecord.h"
#include "ops/LobbySession.h"

namespace hlx {

class Connection;
class RsaKey;
struct ServerAddress;

// The client details of the lobby login's enciphered region.
struct LobbyLoginDetails {
  std::string sessionText;        // launcher parameter 29
  uint32_t affiliate = 0;         // launcher parameter 7
  uint32_t highWord = 0;          // launcher parameter 18
  uint32_t lowWord = 0;           // launcher parameter 34
  std::string extraText;          // launcher parameter 32
  uint8_t language = 0;           // launcher parameter 6
  uint8_t game = 0;               // launcher parameter 5
  uint8_t uid[24] = {};           // the machine identifier (settings key "uid")
  std::string optionalText;       // launcher parameter 19
  ClientInfoRecord machineInfo;

  // Further values of the login controller's login blocks.
  std::string param10;            // launcher parameter 10
  uint32_t param28 = 0;           // launcher parameter 28
  uint32_t param51 = 0;           // launcher parameter 51
  uint32_t param52 = 0;           // launcher parameter 52
  bool param23 = false;           // launcher parameter 23
  uint8_t windowMode = 2;         // 1 full screen, 2 windowed, 3 borderless
  uint16_t canvasWidth = 0;
  uint16_t canvasHeight = 0;
  uint8_t graphicsValue = 0;      // the first value byte of the graphics settings
  std::vector<uint8_t> graphicsSummary;
  uint32_t interfaceValue = 0;    // what the interface manager reports
  uint8_t variantCode = 0;
  bool liveEnvironment = false;   // the deployment is not the local one
};

class LobbyConnectStages final : public ClientStateObserver {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kConnect = 10;
  static constexpr int32_t kConnecting = 15;
  static constexpr int32_t kAwaitingReply = 20;
  static constexpr int32_t kLoggedIn = 30;
  static constexpr int32_t kTickLimit = 2000;
  static constexpr int32_t kMaxRetries = 3;
  static constexpr int32_t kAccepted = 2;
  static constexpr int32_t kLoginOpcode = 28;
  static constexpr uint16_t kClientVersion = 917;
  static constexpr uint16_t kClientSubVersion = 1;
  static constexpr uint64_t kSecureBlockBytes = 518;
  static constexpr uint64_t kPaddingBytes = 7;

  // `replies`: where the server's answers to the session's requests are
  // written (the protocol client's lobby status).
  LobbyConnectStages(Connection& lobbyConnection, ServerAddress& lobbyAddress, const RsaKey& loginKey,
                     const LobbyLoginDetails& details, LobbyStatus& replies);

  // Entering state 23 opens the session (stage 10, the connect reply
  // waiting, no request made); the login screen ends it (stage 0).
  void OnStateChange(int32_t oldState, int32_t newState) override;

  // One tick of the session.
  void Update();
  void Retry();
  // Stage 15: once connected, sends the login packet and moves to stage 20.
  void Connecting();

  // The session record the scripts' lobby requests read: the stage, the
  // session key of the last login packet (their cipher key) and the
  // connect reply.
  LobbySession& Session() { return session_; }
  const LobbySession& Session() const { return session_; }
  int32_t Stage() const { return session_.stage; }

  int32_t stageTicks = 0;
  int32_t retries = 0;

 private:
  bool SendLogin();

  LobbySession session_;

  Connection& connection;
  ServerAddress& address;
  const RsaKey& loginKey;
  const LobbyLoginDetails& details;
};

}  // namespace hlx
