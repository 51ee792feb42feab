// LoginController: runs one login at a time, to the lobby or to a game
// world, as numbered stages, one stage handler per game tick.
//
// The tick's part (UpdateStage) decides the time-outs, the retries on
// alternating ports and the failure exit; the stage handlers do the work of
// each stage. The controller registers the connect stage (10) itself; the
// stages of the login protocol (handshake, login block, replies) are
// registered by the code that speaks that protocol. A stage without a
// handler sends the attempt back to stage 10.
//
// It observes the client state: a lost game connection starts a reconnecting
// world login (at once, or on the first tick that finds no other attempt
// running), a world switch a world login to the new world.
//
// The controller is owned by the application. It does not own the
// connections or the server addresses it is pointed at (the application
// does), nor its host. It owns its two sign-in flows. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/login/SignInFlows.h"
#include "app/tick/ClientState.h"
#include "core/buffer/ByteBuffer.h"
#include "net/IsaacRandom.h"
#include "net/OutgoingPacketPool.h"

namespace hlx {

class Connection;
class LoginHost;
class RsaKey;
struct LobbyLoginDetails;
struct ServerAddress;

// How long an attempt may wait, in ticks (50 a second), counted from the
// start of the attempt or of its retry (the login-success block restarts
// the count): before the first attempt's login reply, in every retry and
// from the login reply on, and in the stages a player works through in a
// browser (any mode but the password mode).
struct LoginTimeOuts {
  int32_t firstTicks = 10 * 50;
  int32_t laterTicks = 40 * 50;
  int32_t browserTicks = 120 * 50;
};

// The values of a login-success block, replaced at every success; the
// interface scripts and the game code read them. Slots named by position.
struct AccountInfo {
  int32_t info1 = -1;
  int32_t info2 = 0;
  bool info3 = false;
  int32_t info4 = -1;
  bool info5 = false;
  bool info6 = false;
  bool info7 = false;
  int32_t info8 = -1;
  int32_t info9 = -1;
  int32_t info10 = -1;
  bool info11 = false;
  bool info12 = false;
  uint64_t info13 = 0;
  int32_t info14 = -1;
  int32_t info15 = -1;
  int32_t info16 = -1;
  int32_t info17 = -1;
  int32_t localPlayerIndex = -1;
  int32_t info18 = -1;
  int32_t info19 = 0;
  std::string info20;
  int32_t info21 = -1;
  int32_t info22 = -1;
  int32_t info23 = -1;
  int64_t clockOffset = -1;  // server milliseconds minus the local monotonic milliseconds
  // The server's clock minus the computer's (time(NULL) in milliseconds);
  // 0 until a login success block gives the server's time.
  int64_t serverClockOffset = 0;
  bool worldDataReceived = false;
  bool members = false;      // the world flags of a world login
  bool worldFlag = false;
  std::string worldText;     // the text a world login sends for the client's own use
};

// What the launcher configuration says about signing in (the client's
// start-up fills it from the launcher parameters).
struct SignInConfig {
  bool localEnvironment = true;    // the deployment environment is the local one
  std::string tokenService;        // launcher parameter 53: the token service's base address
  bool tokenParameters = false;    // launcher parameters 53, 54 and 55 are all set
  std::string socialDomain;        // launcher parameter 56
  std::string clientSecret;        // the desktop client's secret (a setting; a deployment value)
  std::string languageCode = "en"; // of the client's display language
  int32_t variantCode = 0;
};

class LoginController final : public ClientStateObserver {
 public:
  static constexpr int32_t kTicksPerSecond = 50;
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kConnect = 10;
  static constexpr int32_t kConnecting = 15;
  static constexpr int32_t kPaused = 100;
  static constexpr int32_t kQueueWait = 210;
  static constexpr int32_t kLobbyLogin = 1;
  static constexpr int32_t kWorldLogin = 2;
  static constexpr int32_t kQueueReply = 42;
  static constexpr float kMusicFadeSeconds = 1.2f;

  using StageHandler = std::function<void(LoginController&)>;

  static constexpr int32_t kHandshake = 15;
  static constexpr int32_t kHandshakeReply = 30;
  static constexpr int32_t kLoginBlock = 80;
  static constexpr int32_t kReply = 90;
  static constexpr int32_t kReplyDispatch = 96;
  static constexpr int32_t kAcknowledge = 110;
  static constexpr int32_t kHopWait = 120;
  static constexpr int32_t kSecondReply = 130;
  static constexpr int32_t kSecondReplyDispatch = 136;
  static constexpr int32_t kSuccessLength = 140;
  static constexpr int32_t kSuccessBlock = 150;
  static constexpr int32_t kReplyExtra = 190;
  static constexpr int32_t kWorldEntry = 200;
  static constexpr int32_t kChunkLength = 250;
  static constexpr int32_t kChunk = 260;
  static constexpr int32_t kApplyChunk = 270;
  static constexpr int32_t kTicketLength = 40;
  static constexpr int32_t kTicketPage = 50;
  static constexpr int32_t kTicketWait = 60;
  static constexpr int32_t kTicketId = 70;
  static constexpr int32_t kUrlLength = 220;
  static constexpr int32_t kUrl = 230;
  static constexpr int32_t kTicketLogin = 280;
  static constexpr int32_t kTokenOutcome = 290;
  static constexpr int32_t kGrantLength = 300;
  static constexpr int32_t kGrant = 310;
  // Modes of an attempt: how it authenticates.
  static constexpr int32_t kPasswordMode = 0;
  static constexpr int32_t kTicketMode = 1;
  static constexpr int32_t kDeviceCodeMode = 2;
  static constexpr int32_t kSocialMode = 4;
  static constexpr const char* kLastAccountKey = "atotp";
  static constexpr const char* kDisplayNameKey = "dn";
  static constexpr const char* kDisplayNameKeyOther = "dn-";  // outside the live environment
  static constexpr const char* kSocialHostLabel = "social";
  static constexpr uint32_t kProtocolVersion = 917;
  static constexpr uint32_t kProtocolSubVersion = 1;
  static constexpr uint64_t kSecureBlockBytes = 518;
  static constexpr int32_t kArchiveChecksumWords = 41;

  static constexpr int32_t kAttempts = 4;  // the first and three retries on alternating ports

  // lobby/world: the connections and addresses of the two kinds of login;
  // loginKey and details: what the login block sends (not owned).
  LoginController(LoginHost& host, Connection& lobbyConnection, ServerAddress& lobbyAddress,
                  Connection& worldConnection, ServerAddress& worldAddress, const RsaKey& loginKey,
                  const LobbyLoginDetails& details, LoginTimeOuts timeOuts = LoginTimeOuts());

  // The tick's step: time-out, retry or failure exit, then one handler.
  // Every time-out and failed connect is told to the host as it happens.
  void UpdateStage();
  void Update() { UpdateStage(); }

  // Starts an attempt of the given kind at stage 10 (counters 0, result -3).
  void BeginAttempt(int32_t loginKind);

  // false: ends any login and returns to the login screen; true: client
  // state 40 and a new world login.
  void WorldLogin(bool start);

  // A password login of the given kind: stores the credentials, hashes the
  // account name and starts at stage 10; without a name or a password it
  // records 3 and starts nothing.
  void StartLogin(int32_t loginKind, const std::string& name, const std::string& secret, const std::string& code,
                  bool trust, bool reconnect);
  // The full form: forceTicketMode makes the attempt a ticket login (mode 1);
  // useTicket authenticates with the world selection or ticketId instead of
  // a name, and starts without credentials.
  void StartLogin(int32_t loginKind, const std::string& name, const std::string& secret, const std::string& code,
                  bool trust, bool reconnect, bool forceTicketMode, bool useTicketArg, int64_t ticket);
  // The interface's token sign-in (its option and trust flag, and a code):
  // with a code and an OAuth access token, a lobby login with the launcher's
  // token; option 4 or 8 signs in through the device-code page of that
  // provider (mode 2); any other option logs in by ticket. Nothing while an
  // attempt or the lobby session step runs, or in the game unless reconnecting.
  void StartTokenLogin(int32_t option, const std::string& code, bool trust);
  // Sets up the token store (a fresh record for the token service, the
  // launcher's tokens from the environment unless the client variant is 7
  // or 8) when the deployment is not the local one or the token parameters
  // are given, and the two sign-in flows' addresses and language.
  void ConfigureSignIn(const SignInConfig& config);
  // Whether a caller may start a login now (see StartTokenLogin).
  bool MayStartLogin();
  // Clears the device-code token and the OAuth play token with their
  // outcomes, and aborts both flows' requests.
  void ResetTokenState();
  // Client-state observer's part: a lost game connection, a world switch.
  void OnClientStateChange(int32_t oldState, int32_t newState);
  // The reconnect a lost game connection is owed, once no attempt and no
  // lobby session step runs; dropped when the client has left the lost world.
  void StartWaitingReconnect();
  void OnStateChange(int32_t oldState, int32_t newState) override { OnClientStateChange(oldState, newState); }
  // The interface's two operations: Continue resumes an attempt paused by
  // reply 1 (stage 100 → 110, which acknowledges); Cancel ends any attempt
  // (connection reset, replies -2, not reconnecting).
  void Continue();
  void Cancel();
  // A world login with the stored credentials.
  void LoginToWorld(bool reconnect, const std::string& code, bool trust);
  // A password login of the given kind with these credentials, after the
  // reset every password login starts from: the game connection, the world
  // selection, the ticket and token state, the hop wait and the reply
  // values. Callers check MayStartLogin first. The password is kept in
  // memory for the attempt and its relogins only.
  void DirectLogin(int32_t loginKind, const std::string& name, const std::string& secret, const std::string& code,
                   bool trust);
  // The token logins the console starts: a lobby login, and a world login,
  // each authenticated by the launcher's OAuth token (no name, no password;
  // the code goes with the attempt). Callers check MayStartLogin first.
  void LobbyLogin(const std::string& code, bool trust);
  void OAuthWorldLogin(const std::string& code, bool trust);
  // Ends the time in a world: relogin logs in to the lobby again (state 40),
  // else back to the login screen (state 10).
  void LeaveWorld(bool relogin);
  // The hash of an account name: h = 31 h + b over its bytes taken as signed.
  static int32_t AccountHash(const std::string& name);

  // The checksum table of the login block: 41 words, the listed archives' index checksums.
  static const int32_t kChecksumArchives[kArchiveChecksumWords];  // -1: a zero word
  static const int32_t kCheckedArchives[29];
  // Writes the secure block (key part, authenticator field, credentials
  // unless reconnecting) and RSA-enciphers it; false when the key cannot.
  bool BuildSecureBlock(ByteBuffer& block, bool credentials);

  void RegisterStage(int32_t stageNumber, StageHandler handler) { stageHandlers[stageNumber] = std::move(handler); }

  // Writes the reply code of the current kind: lobby for kind 1, world otherwise.
  void Record(int32_t code);

  Connection& CurrentConnection() { return kind == kLobbyLogin ? lobbyConnection : worldConnection; }
  ServerAddress& CurrentAddress() { return kind == kLobbyLogin ? lobbyAddress : worldAddress; }

  int32_t stage = kIdle;
  int32_t kind = kLobbyLogin;
  int32_t stageTicks = 0;
  int32_t retries = 0;
  bool busy = false;
  bool timedOut = false;  // the last attempt ended when its last retry ran out of time or could not connect
  LoginTimeOuts timeOuts;
  int32_t worldResult = -2;
  int32_t lobbyResult = -2;
  DeviceCodeSignIn deviceCode;
  SocialSignIn social;

  // The login protocol's state of the current attempt.
  uint64_t serverKey = 0;
  uint32_t cipherKey[4] = {};
  uint32_t previousKey[4] = {};
  IsaacRandom keyGenerator;
  std::string username;
  std::string password;  // kept only for the attempt and its relogin; never logged
  std::string authCode;
  bool trustComputer = false;
  bool storedTrustFound = false;
  int32_t storedTrust = 0;
  int32_t accountHash = 0;
  int32_t successLength = 0;
  int32_t savedReply = 0;
  int32_t replyByte = 0;
  int32_t secondReply = 0;
  int32_t reply53Value = 0;
  bool reconnecting = false;
  // A game connection was lost while an attempt or the lobby session step
  // was running: the reconnect starts on the first tick that finds both
  // idle, as long as the client still stands in the lost world (35, 36).
  bool reconnectWaiting = false;
  int32_t mode = kPasswordMode;
  bool useToken = false;    // the attempt authenticates with a token instead of a password
  // The scripts' mark of a login started as a token sign-in. It does not make
  // the block carry a token: only a token the controller holds does
  // (useToken), so a player who typed a password at the lobby enters the
  // world with that password and no empty token is ever sent.
  bool tokenAttempt = false;
  std::string token;        // the token the secure block carries; never logged
  int32_t grantLength = 0;
  int32_t token1407 = 0;    // 1 when the last token outcome was 1407
  bool useTicket = false;
  int64_t ticketId = -1;    // issued by the lobby in a ticket login; -1 none
  int32_t worldSelection = -1;
  bool providerSpecial = false;  // suppresses the environment flag of the lobby block
  bool otlEnabled = false;       // one-time login enabled from the console
  // Set from the console: a lobby login keeps the world the player chose
  // instead of moving to the world the lobby assigns.
  bool autoWorldSelectDisabled = false;
  bool reconnectArg = false;     // what LeaveWorld gets from a state change
  int32_t urlLength = 0;          // of reply 52's text, or of the ticket page block
  int32_t disconnectSnapshot[3] = {-2, -1, -1};  // world reply, reply 29 and 45 values at a lost switch
  std::string openedUrl;         // the last page a reply opened
  uint64_t ticketValue = 0;
  uint64_t clientNonce = 0;
  int32_t hopWaitTicks = 0;
  int32_t reply45Value = -1;
  int32_t reply29Value = -1;
  int32_t queuePosition = 0;
  int32_t worldDataLength = -2;
  int32_t chunkLength = 0;
  std::vector<uint8_t> variableChunk;
  int32_t droppedChunks = 0;  // client-variable chunks whose rest could not be read
  std::vector<uint8_t> worldEntryData;  // for the world-entry handler of the world update
  std::vector<uint8_t> missingArchives;
  AccountInfo account;
  // The last lobby login's block: the world login that follows replaces
  // `account` with the few values its own block carries, while the scripts
  // still read the lobby's (times, words, the world address). Unset (all
  // defaults) until a lobby login succeeds.
  AccountInfo lobbyAccount;
  bool lobbyAccountKnown = false;
  // The login fields the controller remembers for the login screen: the
  // display name of the last token grant and the last account hash (as
  // text); the sign-in operations write them to the "login" values.
  std::string rememberedName;
  std::string rememberedAccount;
  // The value the login screen's script reads through the controller: the
  // social sign-in's state.
  const int32_t* pointedValue = &social.state;

 private:
  void Connect();  // stage 10
  void RegisterProtocolStages();
  // stage 0, record(code), reset the connection, not reconnecting.
  void Fail(int32_t code);
  // The attempt is over and the client leaves for the login screen; the
  // code stays recorded for the screen to show.
  void EndWithFailure(int32_t code);
  // Exactly n bytes from the connection into out; false (nothing read) while fewer are there.
  bool Take(uint64_t n, ByteBuffer& out);
  bool QueueAndFlush(const ClientPacketDescriptor& packet, bool emptyQueue);
  void SendHandshake();
  void ReadHandshakeReply();
  void SendLoginBlock();
  void DispatchReply();
  void SecondReplyDispatch();
  void ReadSuccessBlock();
  void ReadWorldEntry();
  void ReadReplyExtra();
  void ApplyChunk();
  // The enciphered trust value at the head of a success block: true with
  // the value when the block carries one (nothing is stored here).
  bool ReadTrustValue(ByteBuffer& block, int32_t& value);
  void TokenCheck();
  void TokenOutcome();
  void OnTokenGrant();
  void ReadReplyUrl();
  void SendTicketLogin();
  void ReadTicketPage();
  void ReadTicketId();
  void WriteKeyPart(ByteBuffer& block);
  void WriteAuthenticator(ByteBuffer& block);

  LoginHost& host;
  Connection& lobbyConnection;
  ServerAddress& lobbyAddress;
  Connection& worldConnection;
  ServerAddress& worldAddress;
  std::map<int32_t, StageHandler> stageHandlers;
  const RsaKey& loginKey;
  const LobbyLoginDetails& details;
};

}  // namespace hlx
