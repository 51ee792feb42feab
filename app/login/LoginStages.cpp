// The login protocol's stages of the LoginController: handshake, login
// block with its secure block and archive checksums, the replies and the
// login-success block, the world-entry data and the client-variable chunks.
// Each handler runs once per tick and returns at once while the bytes it
// needs have not arrived.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>

#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"
#include "app/login/LoginHost.h"
#include "app/login/OAuthTokens.h"
#include "app/login/ServerAddress.h"
#include "app/tick/ClientState.h"
#include "core/text/TextEncoding.h"
#include "net/Connection.h"
#include "net/LoginCrypto.h"
#include "protocol/PacketTables.h"
#include "protocol/ProtocolReaders.h"

namespace hlx {

const int32_t LoginController::kCheckedArchives[29] = {1,  2,  3,  5,  8,  12, 13, 14, 16, 17, 18, 19, 20, 21, 22,
                                                       23, 26, 27, 28, 29, 40, 42, 47, 48, 49, 52, 54, 55, 56};
const int32_t LoginController::kChecksumArchives[kArchiveChecksumWords] = {
    -1, 1,  2,  3,  5,  -1, 8,  -1, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23, -1, -1,
    26, 27, 28, 29, -1, -1, -1, -1, -1, 40, -1, 42, 47, 48, 49, 52, -1, 54, 55, 56};

namespace {

constexpr int32_t kHandshakeOpcode = 14;
constexpr int32_t kWorldBlockOpcode = 16;
constexpr int32_t kLobbyBlockOpcode = 19;
constexpr int32_t kAcknowledgeOpcode = 26;
constexpr int32_t kTicketLoginOpcode = 29;
constexpr int32_t kTicketBlockOpcode = 30;

const ClientPacketDescriptor& LoginPacket(int32_t opcode) { return *FindLoginPacket(opcode); }

int32_t Signed24(uint32_t value) { return value > 0x7FFFFF ? static_cast<int32_t>(value) - 0x1000000 : static_cast<int32_t>(value); }

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The computer's clock in milliseconds since 1970, as time(NULL) counts.
int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

uint32_t Read24(ByteBuffer& in) {
  const uint32_t high = in.ReadUInt8();
  return (high << 16) | in.ReadUInt16();
}

}  // namespace

int32_t LoginController::AccountHash(const std::string& name) {
  uint32_t hash = 0;
  for (char c : name) hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return static_cast<int32_t>(hash);
}

void LoginController::RegisterProtocolStages() {
  uint32_t seed[4];
  for (uint32_t& word : seed) word = NextSecureRandom();
  keyGenerator.Seed(seed);
  clientNonce = (uint64_t{NextSecureRandom()} << 32) | NextSecureRandom();

  stageHandlers[kHandshake] = [](LoginController& c) { c.SendHandshake(); };
  stageHandlers[kHandshakeReply] = [](LoginController& c) { c.ReadHandshakeReply(); };
  stageHandlers[kLoginBlock] = [](LoginController& c) { c.SendLoginBlock(); };
  stageHandlers[kReply] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(1, in)) return;
    c.replyByte = in.ReadUInt8();
    c.stage = kReplyDispatch;
  };
  stageHandlers[kReplyDispatch] = [](LoginController& c) { c.DispatchReply(); };
  stageHandlers[kAcknowledge] = [](LoginController& c) {
    if (!c.QueueAndFlush(LoginPacket(kAcknowledgeOpcode), true)) return c.Fail(22);
    c.stage = kReply;
  };
  stageHandlers[kHopWait] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(1, in)) return;
    c.hopWaitTicks = in.ReadUInt8() * kTicksPerSecond;
    c.Fail(21);
  };
  stageHandlers[kSecondReply] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(1, in)) return;
    c.secondReply = in.ReadUInt8();
    c.stage = kSecondReplyDispatch;
  };
  stageHandlers[kSecondReplyDispatch] = [](LoginController& c) { c.SecondReplyDispatch(); };
  stageHandlers[kSuccessLength] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(1, in)) return;
    c.successLength = in.ReadUInt8();
    c.stageTicks = 0;
    c.stage = kSuccessBlock;
  };
  stageHandlers[kSuccessBlock] = [](LoginController& c) { c.ReadSuccessBlock(); };
  stageHandlers[kReplyExtra] = [](LoginController& c) { c.ReadReplyExtra(); };
  stageHandlers[kWorldEntry] = [](LoginController& c) { c.ReadWorldEntry(); };
  stageHandlers[kQueueWait] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(2, in)) return;
    c.queuePosition = in.ReadUInt16();
    c.stage = kReply;
  };
  stageHandlers[kChunkLength] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(2, in)) return;
    c.chunkLength = in.ReadUInt16();
    c.stage = kChunk;
  };
  stageHandlers[kChunk] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(static_cast<uint64_t>(c.chunkLength), in)) return;
    c.variableChunk.assign(in.Data(), in.Data() + c.chunkLength);
    c.stage = kApplyChunk;
  };
  stageHandlers[kApplyChunk] = [](LoginController& c) { c.ApplyChunk(); };
  stageHandlers[kTicketLength] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(2, in)) return;
    c.urlLength = in.ReadUInt16();
    c.stage = kTicketPage;
  };
  stageHandlers[kTicketPage] = [](LoginController& c) { c.ReadTicketPage(); };
  stageHandlers[kTicketWait] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(1, in)) return;
    if (in.ReadUInt8() == 1) c.stage = kTicketId;  // any other byte: the player has not finished on the page
  };
  stageHandlers[kTicketId] = [](LoginController& c) { c.ReadTicketId(); };
  stageHandlers[kTicketLogin] = [](LoginController& c) { c.SendTicketLogin(); };
  stageHandlers[kTokenOutcome] = [](LoginController& c) { c.TokenOutcome(); };
  stageHandlers[kGrantLength] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(1, in)) return;
    c.grantLength = in.ReadUInt8();
    c.stage = kGrant;
  };
  stageHandlers[kGrant] = [](LoginController& c) { c.OnTokenGrant(); };
  stageHandlers[kUrlLength] = [](LoginController& c) {
    ByteBuffer in;
    if (!c.Take(2, in)) return;
    c.urlLength = in.ReadUInt16();
    c.stage = kUrl;
  };
  stageHandlers[kUrl] = [](LoginController& c) { c.ReadReplyUrl(); };
}

void LoginController::Fail(int32_t code) {
  stage = kIdle;
  busy = false;
  Record(code);
  CurrentConnection().Reset();
  reconnecting = false;
}

bool LoginController::Take(uint64_t n, ByteBuffer& out) {
  Connection& connection = CurrentConnection();
  if (connection.Available() < n) return false;
  out.Reset();
  if (n == 0) return true;
  out.Resize(n);
  if (connection.ReadInto(out.Data(), n) != n) {
    // The bytes said to be there did not come: the stream is out of step.
    Fail(22);
    return false;
  }
  return true;
}

bool LoginController::QueueAndFlush(const ClientPacketDescriptor& packet, bool emptyQueue) {
  Connection& connection = CurrentConnection();
  if (emptyQueue) connection.DiscardQueue();
  PacketHandle handle = LoginPacketPool::Acquire(packet, nullptr);
  if (!handle) return false;
  connection.QueuePacket(handle);
  return connection.Flush();
}

void LoginController::SendHandshake() {
  if (!QueueAndFlush(LoginPacket(kHandshakeOpcode), true)) return Fail(22);
  stage = kHandshakeReply;
}

void LoginController::ReadHandshakeReply() {
  ByteBuffer in;
  if (!Take(9, in)) return;
  const int32_t status = in.ReadUInt8();
  const uint64_t high = in.ReadUInt32();
  serverKey = (high << 32) | in.ReadUInt32();
  if (status != 0) return Fail(status);
  if (mode == kTicketMode) {
    stage = kTicketLogin;
  } else if (!useToken) {
    stage = kLoginBlock;
  } else {
    TokenCheck();
  }
}

void LoginController::TokenCheck() {
  if (social.state == SocialSignIn::kCodeReady) {
    mode = kSocialMode;
    token = std::move(social.authCode);
    social.authCode.clear();
    social.Reset();
    if (token.empty()) return Fail(1401);
    stage = kLoginBlock;
    return;
  }
  if (host.CurrentClientState() == ClientState::kConnectionLost) {
    stage = kLoginBlock;  // a reconnect proves itself with the previous key, not a new token
    return;
  }
  OAuthTokens& store = OAuthTokens::Instance();
  const bool launcherToken = mode != kDeviceCodeMode && mode != 3;
  if (launcherToken) {
    if (store.accessToken.empty()) {
      host.SetClientState(ClientState::kLoginScreen);
      return Fail(1401);
    }
    store.playWanted = 1;
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    if (store.expiry == 0) {
      store.Check();
    } else if (store.expiry < now + OAuthTokens::kRefreshMarginSeconds) {
      store.Refresh();
    } else {
      store.RequestPlayToken();
    }
  }
  stage = kTokenOutcome;
}

void LoginController::TokenOutcome() {
  OAuthTokens& store = OAuthTokens::Instance();
  const int32_t status = mode == kDeviceCodeMode ? deviceCode.status : store.errorCode;
  if (status == -2) return;
  if (status == -1 || (status >= 1401 && status <= 1406)) {
    stage = kIdle;
    busy = false;
    Record(status);
    store.SignOut();
    return;
  }
  if (status == -3) {
    stage = kIdle;
    busy = false;
    Record(-5);
    ResetTokenState();
    return;
  }
  token1407 = status == 1407 ? 1 : 0;
  if (mode == kDeviceCodeMode) {
    token = std::move(deviceCode.token);
    deviceCode.token.clear();
    deviceCode.status = -2;
  } else {
    token = std::move(store.errorText);
    store.errorText.clear();
    store.errorCode = -2;
  }
  stage = kLoginBlock;
}

void LoginController::OnTokenGrant() {
  ByteBuffer message;
  if (!Take(static_cast<uint64_t>(grantLength), message)) return;
  IsaacRandom* cipherIn = CurrentConnection().CipherIn();
  if (cipherIn == nullptr) return Fail(22);
  for (uint64_t i = 0; i < message.Capacity(); ++i) message.Data()[i] = static_cast<uint8_t>(message.Data()[i] - cipherIn->Next());
  message.SetPosition(0);
  HeapString fields[5];
  for (HeapString& field : fields) message.ReadGameStringInto(field);
  // A message shorter than its five texts is out of step with the server.
  if (message.Failed()) return Fail(22);
  const std::string displayName(fields[4].View());
  const std::string key = details.liveEnvironment ? kDisplayNameKey : kDisplayNameKeyOther;
  std::string stored;
  if (!host.ReadLoginValue(key, stored) || stored != displayName) host.StoreLoginValue(key, displayName);
  rememberedName = displayName;
  OAuthTokens::Instance().Exchange(std::string(fields[0].View()), std::string(fields[1].View()),
                                   std::string(fields[2].View()), std::string(fields[3].View()));
  stage = kReply;
}

void LoginController::ReadReplyUrl() {
  ByteBuffer in;
  if (!Take(static_cast<uint64_t>(urlLength), in)) return;
  IsaacRandom* cipherIn = CurrentConnection().CipherIn();
  if (cipherIn == nullptr) return Fail(22);
  // Each byte is the character plus the stream's next value; the byte that
  // equals the value alone ends the text.
  std::string text;
  for (uint64_t i = 0; i < in.Capacity(); ++i) {
    const uint32_t word = cipherIn->Next();
    const uint8_t b = in.Data()[i];
    if (b == (word & 0xFF)) break;
    text.push_back(static_cast<char>(static_cast<uint8_t>(b - (word & 0xFF))));
  }
  HeapString utf8;
  GameCharsetToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), utf8);
  openedUrl.assign(utf8.View());
  host.OpenUrl(openedUrl);
  if (kind == kLobbyLogin) {
    lobbyResult = savedReply;
    if (host.CurrentClientState() != ClientState::kInGame) {
      stage = kReply;
      return;
    }
    stage = kIdle;
    busy = false;
    CurrentConnection().Reset();
    return;
  }
  Fail(savedReply);
}

void LoginController::SendTicketLogin() {
  Connection& connection = CurrentConnection();
  connection.DiscardQueue();
  PacketHandle packet = LoginPacketPool::Acquire(LoginPacket(kTicketLoginOpcode), nullptr);
  if (!packet) return Fail(22);
  ByteBuffer& out = packet->buffer;
  WriteZero16(out);  // the payload length, patched once known
  out.WriteUInt32(kProtocolVersion);
  out.WriteUInt32(kProtocolSubVersion);
  if (kind == kWorldLogin) out.WriteUInt8(reconnecting ? 1 : 0);
  ByteBuffer block;
  block.Resize(kSecureBlockBytes);
  block.Resize(kSecureBlockBytes);
  WriteKeyPart(block);
  WriteAuthenticator(block);
  block.WriteUInt8(static_cast<uint32_t>(worldSelection) & 0xFF);
  block.WriteUInt8(details.language);
  block.WriteUInt32(details.affiliate);
  for (int i = 0; i < 5; ++i) block.WriteUInt32(keyGenerator.Next());
  block.WriteUInt64(clientNonce);
  block.WriteUInt8(details.game);
  block.WriteUInt8(NextSecureRandom() % 255);
  if (block.Failed() || !RsaEncryptBuffer(block, loginKey)) return Fail(22);
  out.WriteBytes(block.Data(), block.Position());
  if (out.Failed()) return Fail(22);
  out.PatchSize16(out.Position() - 3);
  connection.QueuePacket(packet);
  if (!connection.Flush()) return Fail(22);
  stage = kTicketLength;
}

void LoginController::ReadTicketPage() {
  ByteBuffer in;
  if (!Take(static_cast<uint64_t>(urlLength), in)) return;
  XteaDecipher(in, cipherKey, 0, in.Capacity());
  HeapString text;
  in.ReadGameStringInto(text);
  if (in.Failed()) return Fail(22);
  openedUrl.assign(text.View());
  host.OpenUrl(openedUrl);
  stage = kTicketWait;
}

void LoginController::ReadTicketId() {
  ByteBuffer in;
  if (!Take(16, in)) return;
  XteaDecipher(in, cipherKey, 0, 16);
  const uint64_t idHigh = in.ReadUInt32();
  ticketId = static_cast<int64_t>((idHigh << 32) | in.ReadUInt32());
  const uint64_t valueHigh = in.ReadUInt32();
  ticketValue = (valueHigh << 32) | in.ReadUInt32();
  if (ticketId < 0) {
    stage = kIdle;
    busy = false;
    Record(35);
    reconnecting = false;  // the connection stays open
    return;
  }
  stage = kLoginBlock;
}

void LoginController::WriteKeyPart(ByteBuffer& block) {
  block.WriteUInt8(10);
  for (uint32_t& word : cipherKey) {
    word = keyGenerator.Next();
    block.WriteUInt32(word);
  }
  block.WriteUInt64(serverKey);
  if (host.CurrentClientState() == ClientState::kConnectionLost) {
    for (uint32_t word : previousKey) block.WriteUInt32(word);
  }
  std::copy(std::begin(cipherKey), std::end(cipherKey), std::begin(previousKey));
}

void LoginController::WriteAuthenticator(ByteBuffer& block) {
  const bool sixDigits = authCode.size() == 6 && std::all_of(authCode.begin(), authCode.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (sixDigits) {
    block.WriteUInt8(trustComputer ? 1 : 3);
    const uint32_t value = static_cast<uint32_t>(std::stoul(authCode));
    block.WriteUInt8(value >> 16);
    block.WriteUInt16(value & 0xFFFF);
    block.WriteUInt8(0);
  } else if (storedTrustFound) {
    block.WriteUInt8(0);
    block.WriteUInt32(static_cast<uint32_t>(storedTrust));
  } else {
    block.WriteUInt8(2);
    block.WriteUInt32(0);
  }
}

bool LoginController::BuildSecureBlock(ByteBuffer& block, bool credentials) {
  block.Reset();
  block.Resize(kSecureBlockBytes);
  block.Resize(kSecureBlockBytes);  // the same size again zero-fills it
  WriteKeyPart(block);
  WriteAuthenticator(block);
  if (credentials && host.CurrentClientState() != ClientState::kConnectionLost) {
    block.WriteUInt8(useToken ? 1 : 0);
    if (useToken) {
      block.WriteGameString(token.data(), token.size());
    } else {
      block.WriteGameString(password.data(), password.size());
      block.WriteUInt64(ticketValue);
      block.WriteUInt64(clientNonce);
    }
  }
  if (block.Failed()) return false;
  // An RSA failure fails the attempt: an empty block is never sent.
  return RsaEncryptBuffer(block, loginKey);
}

void LoginController::SendLoginBlock() {
  missingArchives.clear();
  for (int32_t archive : kCheckedArchives) {
    if (!host.ArchiveReady(archive)) missingArchives.push_back(static_cast<uint8_t>(archive));
  }
  if (!missingArchives.empty()) return;

  // A password login ends the launcher's OAuth sign-in.
  if (!useToken) OAuthTokens::Instance().SignOut();

  Connection& connection = CurrentConnection();
  connection.DiscardQueue();
  const bool world = kind == kWorldLogin;
  const bool ticketMode = mode == kTicketMode;
  const int32_t opcode = ticketMode ? kTicketBlockOpcode : (world ? kWorldBlockOpcode : kLobbyBlockOpcode);
  PacketHandle packet = LoginPacketPool::Acquire(LoginPacket(opcode), nullptr);
  if (!packet) return Fail(22);
  ByteBuffer& out = packet->buffer;
  WriteZero16(out);  // the payload length, patched once known
  uint64_t regionStart = out.Position();
  if (!ticketMode) {
    out.WriteUInt32(kProtocolVersion);
    out.WriteUInt32(kProtocolSubVersion);
    if (world) out.WriteUInt8(reconnecting ? 1 : 0);
    ByteBuffer block;
    if (!BuildSecureBlock(block, true)) return Fail(22);
    out.WriteBytes(block.Data(), block.Position());
    regionStart = out.Position();
    out.WriteUInt8(ticketId == -1 ? 1 : 0);
    if (ticketId == -1) {
      out.WriteGameString(username.data(), username.size());
    } else {
      out.WriteUInt64(static_cast<uint64_t>(ticketId));
    }
  }

  const LobbyLoginDetails& d = details;
  ByteBuffer machine;
  EncodeTextRecord(d.machineInfo, machine);
  auto writeCommon = [&] {
    out.WriteUInt8(d.windowMode);
    out.WriteUInt16(d.canvasWidth);
    out.WriteUInt16(d.canvasHeight);
    out.WriteUInt8(d.graphicsValue);
    out.WriteBytes(d.uid, sizeof d.uid);
    out.WriteGameString(d.param10.data(), d.param10.size());
  };
  auto writeSummary = [&] {
    out.WriteUInt8(static_cast<uint32_t>(d.graphicsSummary.size()));
    out.WriteBytes(d.graphicsSummary.data(), d.graphicsSummary.size());
    out.WriteBytes(machine.Data(), machine.Capacity());
    out.WriteUInt32(d.interfaceValue);
  };
  const uint32_t variantByte = d.variantCode == 7 ? 2 : (d.variantCode == 8 ? 3 : 0);
  if (!world) {
    out.WriteUInt8(d.game);
    out.WriteUInt8(d.language);
    writeCommon();
    writeSummary();
    out.WriteGameString(d.extraText.data(), d.extraText.size());
    out.WriteUInt32(d.affiliate);
    out.WriteUInt32(d.param28);
    out.WriteGameString(d.sessionText.data(), d.sessionText.size());
    out.WriteUInt8(d.variantCode);
    out.WriteUInt8(variantByte);
    const bool signInMode = (mode == 2 || mode == 3 || mode == kSocialMode) && !providerSpecial;
    const bool applies = useToken ? signInMode : (d.variantCode == 7 || d.variantCode == 8 || otlEnabled || signInMode);
    out.WriteUInt8(d.liveEnvironment && applies ? 1 : 0);
  } else {
    writeCommon();
    out.WriteUInt32(d.affiliate);
    writeSummary();
    out.WriteUInt64((uint64_t{d.lowWord} << 32) | d.highWord);
    out.WriteUInt64((uint64_t{d.param52} << 32) | d.param51);
    out.WriteGameString(d.extraText.data(), d.extraText.size());
    out.WriteUInt8(d.optionalText.empty() ? 0 : 1);
    if (!d.optionalText.empty()) out.WriteGameString(d.optionalText.data(), d.optionalText.size());
    out.WriteUInt8(1);
    out.WriteUInt8(d.param23 ? 1 : 0);
    out.WriteUInt8(d.variantCode);
    out.WriteUInt8(variantByte);
    out.WriteUInt32(d.param28);
    out.WriteGameString(d.sessionText.data(), d.sessionText.size());
    // No lobby-assigned world record is kept apart from the world address: always "differs".
    out.WriteUInt8(1);
    out.WriteUInt16(0xFFFF);  // no lobby server record: -1
  }
  for (int32_t archive : kChecksumArchives) out.WriteUInt32(archive < 0 ? 0 : host.ArchiveChecksum(archive));
  if (out.Failed()) return Fail(22);
  XteaEncipher(out, cipherKey, regionStart, out.Position());
  out.PatchSize16(out.Position() - 3);
  connection.QueuePacket(packet);
  if (!connection.Flush()) return Fail(22);
  connection.KeyCiphers(cipherKey);
  stage = kReply;
}

void LoginController::DispatchReply() {
  const int32_t code = replyByte;
  const int32_t state = host.CurrentClientState();
  switch (code) {
    case 1:
      Record(1);
      stage = kPaused;
      return;
    case 2:
      if (kind == kWorldLogin) {
        if (state == ClientState::kConnectionLost) host.SetClientState(ClientState::kReconnecting);
        // The server sends the client's variables afresh.
        host.ClearClientVariables();
        stage = kChunkLength;
      } else {
        stage = kSuccessLength;
      }
      return;
    case 15:
      worldDataLength = -2;
      stage = kWorldEntry;
      return;
    case 21:
      stage = kHopWait;
      return;
    case 52:
      savedReply = 52;
      stage = kUrlLength;
      return;
    default:
      break;
  }
  if (state == ClientState::kConnectionLost || state == ClientState::kReconnecting) {
    CurrentConnection().Reset();
    LeaveWorld(false);
    Record(code);
    return;
  }
  if (code == 23 && retries <= 2) {
    stageTicks = 0;
    ++retries;
    CurrentConnection().Reset();
    stage = kConnect;
    return;
  }
  if (code == 42) {
    Record(42);
    stage = kQueueWait;
    return;
  }
  if (code == 49 && kind == kLobbyLogin && state != ClientState::kInGame) {
    if (lobbyResult != 52) lobbyResult = 49;  // the attempt ends by its time-out
    return;
  }
  if (code == 35 && useTicket && mode != kTicketMode && worldSelection != -1) {
    // The lobby asks for a ticket login: retry that way.
    mode = kTicketMode;
    stageTicks = 0;
    CurrentConnection().Reset();
    stage = kConnect;
    return;
  }
  if (code == 63) {
    stage = kGrantLength;
    return;
  }
  if (code == 53) {
    ByteBuffer in;
    if (!Take(4, in)) return;
    reply53Value = static_cast<int32_t>(in.ReadUInt32());
    return Fail(53);
  }
  if (code == 64 || code == 65) {
    OAuthTokens::Instance().SignOut();
    stage = kIdle;
    busy = false;
    Record(code);
    return;
  }
  Fail(code);
}

void LoginController::SecondReplyDispatch() {
  if (secondReply == 29 || secondReply == 45) {
    savedReply = secondReply;
    stage = kReplyExtra;
    return;
  }
  if (secondReply == 2) {
    stage = kSuccessLength;
    return;
  }
  const int32_t code = secondReply;
  Fail(code);
  if (host.CurrentClientState() == ClientState::kLobby) {
    LeaveWorld(true);
    worldResult = code;
  }
}

void LoginController::ReadReplyExtra() {
  ByteBuffer in;
  if (!Take(savedReply == 45 ? 3 : 1, in)) return;
  reply29Value = in.ReadUInt8();
  if (savedReply == 45) reply45Value = in.ReadUInt16();
  secondReply = savedReply;
  const int32_t code = savedReply;
  Fail(code);
  if (host.CurrentClientState() == ClientState::kLobby) {
    LeaveWorld(true);
    worldResult = code;
  }
}

bool LoginController::ReadTrustValue(ByteBuffer& block, int32_t& value) {
  if (block.ReadUInt8() != 1) return false;
  IsaacRandom* cipherIn = CurrentConnection().CipherIn();
  if (cipherIn == nullptr) {
    block.MarkFailed();
    return false;
  }
  value = static_cast<int32_t>(DecipherAccountValue(block, *cipherIn));
  return !block.Failed();
}

void LoginController::ReadSuccessBlock() {
  ByteBuffer block;
  if (!Take(static_cast<uint64_t>(successLength), block)) return;
  int32_t trustValue = 0;
  const bool trustSent = ReadTrustValue(block, trustValue);
  AccountInfo info;
  if (kind == kLobbyLogin) {
    info.info1 = block.ReadUInt8();
    info.info2 = block.ReadUInt8();
    info.info3 = block.ReadUInt8() == 1;
    info.info4 = Signed24(Read24(block));
    info.info23 = static_cast<int8_t>(block.ReadUInt8());
    info.info6 = block.ReadUInt8() == 1;
    info.info7 = block.ReadUInt8() == 1;
    const uint64_t high = block.ReadUInt32();
    info.info13 = (high << 32) | block.ReadUInt32();
    const uint64_t f = block.ReadUInt8();
    const uint64_t g = block.ReadUInt32();
    info.clockOffset = static_cast<int64_t>(info.info13) - MonotonicMs() - static_cast<int64_t>((f << 32) + g);
    info.serverClockOffset = static_cast<int64_t>(info.info13) - WallClockMs();
    const uint32_t bits = block.ReadUInt8();
    info.info11 = (bits & 1) != 0;
    info.info12 = (bits & 2) != 0;
    info.info16 = static_cast<int32_t>(block.ReadUInt32());
    info.info17 = static_cast<int32_t>(block.ReadUInt32());
    info.info8 = block.ReadUInt16();
    info.info9 = block.ReadUInt16();
    info.info18 = block.ReadUInt16();
    info.info19 = static_cast<int32_t>(block.ReadUInt32());
    info.info10 = block.ReadUInt8();
    info.info14 = block.ReadUInt16();
    info.info15 = block.ReadUInt16();
    info.info5 = block.ReadUInt8() == 1;
    HeapString text;
    block.ReadGameStringInto(text);
    info.info20.assign(text.Data(), text.Length());
    info.info22 = block.ReadUInt8();
    info.info21 = static_cast<int32_t>(block.ReadUInt32());
    const uint16_t worldId = block.ReadUInt16();
    HeapString worldHost;
    block.ReadGameStringInto(worldHost);
    const uint16_t firstPort = block.ReadUInt16();
    const uint16_t secondPort = block.ReadUInt16();
    if (block.Failed()) return Fail(22);
    lobbyAccount = info;
    lobbyAccountKnown = true;
    // The assigned world becomes the world the next world login connects
    // to, unless the console asked to keep the one the player chose.
    if (!autoWorldSelectDisabled && worldId != 0xFFFF && !worldHost.IsEmpty()) {
      worldAddress.host.assign(worldHost.Data(), worldHost.Length());
      worldAddress.port = firstPort;
      worldAddress.alternatePort = secondPort;
      worldAddress.useAlternate = true;
    }
  } else {
    info.info1 = block.ReadUInt8();
    info.info2 = block.ReadUInt8();
    info.info3 = block.ReadUInt8() == 1;
    info.info6 = block.ReadUInt8() == 1;
    info.info7 = block.ReadUInt8() == 1;
    info.worldFlag = block.ReadUInt8() == 1;
    info.localPlayerIndex = block.ReadUInt16();
    info.info11 = block.ReadUInt8() == 1;
    info.info4 = Signed24(Read24(block));
    info.members = block.ReadUInt8() == 1;
    HeapString text;
    block.ReadGameStringInto(text);
    info.worldText.assign(text.Data(), text.Length());
    const uint64_t h = block.ReadUInt16();
    const uint64_t l = block.ReadUInt32();
    info.clockOffset = static_cast<int64_t>((h << 32) + l) - MonotonicMs();
    info.serverClockOffset = static_cast<int64_t>((h << 32) + l) - WallClockMs();
    if (block.Failed()) return Fail(22);
  }
  // Only a block that read whole is believed: a garbled one stores nothing.
  if (trustSent) host.StoreTrustValue(accountHash, trustValue);
  account = std::move(info);
  stage = kIdle;
  busy = false;
  if (kind == kWorldLogin) {
    worldResult = 2;
    // The world's packets place players around the local one from the
    // first region on, so its record holds the server's index before then.
    host.StartLocalPlayer(account.localPlayerIndex, account.info1);
    host.SetClientState(ClientState::kInGame);
    host.TellLauncherInGame(true);
  } else {
    Record(2);
    host.SetClientState(ClientState::kLobby);
  }
}

void LoginController::ReadWorldEntry() {
  if (worldDataLength == -2) {
    ByteBuffer in;
    if (!Take(2, in)) return;
    worldDataLength = in.ReadUInt16();
  }
  ByteBuffer data;
  if (!Take(static_cast<uint64_t>(worldDataLength), data)) return;
  worldEntryData.assign(data.Data(), data.Data() + worldDataLength);
  Record(15);
  reconnecting = false;
  stage = kIdle;
  busy = false;
  account.worldDataReceived = true;
  host.SetClientState(ClientState::kInGame);
}

void LoginController::ApplyChunk() {
  // The first byte marks the last chunk; the variable entries follow it.
  const bool last = !variableChunk.empty() && variableChunk[0] == 1;
  if (variableChunk.size() > 1) {
    ByteBuffer entries;
    entries.Resize(variableChunk.size());
    std::memcpy(entries.Data(), variableChunk.data(), variableChunk.size());
    entries.SetPosition(1);
    // A chunk that cannot be read to its end loses its rest; the transfer goes on.
    if (!host.StoreClientVariables(entries)) ++droppedChunks;
  }
  variableChunk.clear();
  if (!last) {
    stage = kChunkLength;
    return;
  }
  if (!QueueAndFlush(LoginPacket(kAcknowledgeOpcode), false)) return Fail(22);
  stage = kSecondReply;
}

void LoginController::StartLogin(int32_t loginKind, const std::string& name, const std::string& secret,
                                 const std::string& code, bool trust, bool reconnect) {
  StartLogin(loginKind, name, secret, code, trust, reconnect, false, false, ticketId);
}

void LoginController::StartLogin(int32_t loginKind, const std::string& name, const std::string& secret,
                                 const std::string& code, bool trust, bool reconnect, bool forceTicketMode,
                                 bool useTicketArg, int64_t ticket) {
  kind = loginKind;
  username = name;
  password = secret;
  authCode = code;
  trustComputer = trust;
  reconnecting = reconnect;
  if (forceTicketMode) mode = kTicketMode;
  ticketId = ticket;
  if (!useTicketArg) ticketId = -1;
  bool startNow = false;
  if (worldSelection != -1 || (useTicketArg && ticketId != -1)) {
    accountHash = worldSelection != -1 ? worldSelection : static_cast<int32_t>(static_cast<uint64_t>(ticketId));
    rememberedAccount = std::to_string(accountHash);
    host.StoreLoginValue(kLastAccountKey, rememberedAccount);
    startNow = useTicketArg && accountHash != 0;
  } else {
    accountHash = AccountHash(username);
    if (!username.empty()) {
      rememberedAccount = std::to_string(accountHash);
      host.StoreLoginValue(kLastAccountKey, rememberedAccount);
    }
  }
  std::string last;
  if (accountHash == 0 && !username.empty() && worldSelection == -1 && ticketId == -1 &&
      host.ReadLoginValue(kLastAccountKey, last)) {
    accountHash = static_cast<int32_t>(std::strtol(last.c_str(), nullptr, 10));
  }
  useTicket = useTicketArg;
  if (!startNow && !useTicket && !useToken && (username.empty() || password.empty())) {
    Record(3);
    reconnecting = false;
    return;
  }
  CurrentConnection().Reset();
  BeginAttempt(loginKind);
}

bool LoginController::MayStartLogin() {
  return stage == kIdle && host.LobbyStepIdle() &&
         (host.CurrentClientState() != ClientState::kInGame || reconnecting);
}

void LoginController::StartTokenLogin(int32_t option, const std::string& code, bool trust) {
  if (!MayStartLogin()) return;
  mode = kPasswordMode;
  useToken = false;
  if (option != worldSelection) ticketId = -1;
  worldSelection = option;
  const bool launcherToken = !code.empty() && !OAuthTokens::Instance().accessToken.empty();
  if (!launcherToken) {
    deviceCode.provider = option;
    providerSpecial = option == 9;
    if (option == 4 || option == 8) {
      deviceCode.Initiate();
      mode = kDeviceCodeMode;
    } else {
      mode = kTicketMode;
      StartLogin(kLobbyLogin, std::string(), std::string(), code, trust, false, ticketId == -1, true, ticketId);
      return;
    }
  }
  useToken = true;
  worldSelection = -1;
  StartLogin(kLobbyLogin, std::string(), std::string(), code, trust, false, false, false, ticketId);
}

void LoginController::ResetTokenState() {
  deviceCode.token.clear();
  deviceCode.status = -2;
  deviceCode.Stop();
  OAuthTokens& store = OAuthTokens::Instance();
  store.errorText.clear();
  store.errorCode = -2;
  store.Abort();
}

void LoginController::OnClientStateChange(int32_t oldState, int32_t newState) {
  if (newState != ClientState::kConnectionLost && newState != ClientState::kReconnecting) reconnectWaiting = false;
  if (newState == ClientState::kChangingWorld) {
    host.SwitchTarget(worldAddress);
    LoginToWorld(false, std::string(), false);
    return;
  }
  if (newState != ClientState::kConnectionLost) return;
  if (oldState == ClientState::kChangingWorld) {
    disconnectSnapshot[0] = worldResult;
    disconnectSnapshot[1] = reply29Value;
    disconnectSnapshot[2] = reply45Value;
    if (!host.RestorePreviousWorld()) {
      LeaveWorld(reconnectArg);
      return;
    }
    host.SetClientState(ClientState::kReconnecting);
  } else if (oldState != ClientState::kInGame) {
    LeaveWorld(reconnectArg);
    return;
  }
  reconnecting = true;
  if (stage == kIdle && host.LobbyStepIdle()) {
    LoginToWorld(true, std::string(), false);
  } else {
    // The running attempt is not the reconnect; should it end without
    // leaving the lost world, nothing else would bring the player back.
    reconnecting = false;
    reconnectWaiting = true;
  }
}

void LoginController::StartWaitingReconnect() {
  const int32_t state = host.CurrentClientState();
  if (state != ClientState::kConnectionLost && state != ClientState::kReconnecting) {
    reconnectWaiting = false;
    return;
  }
  if (!host.LobbyStepIdle()) return;
  reconnectWaiting = false;
  reconnecting = true;
  LoginToWorld(true, std::string(), false);
}

void LoginController::Continue() {
  if (stage == kPaused) stage = kAcknowledge;
}

void LoginController::Cancel() {
  if (stage == kIdle) return;
  CurrentConnection().Reset();
  stage = kIdle;
  busy = false;
  lobbyResult = -2;
  worldResult = -2;
  deviceCode.Stop();
  reconnecting = false;
  reconnectWaiting = false;
  ResetTokenState();
}

void LoginController::LoginToWorld(bool reconnect, const std::string& code, bool trust) {
  if (worldSelection == -1) {
    ticketId = -1;
    ticketValue = 0;
    StartLogin(kWorldLogin, username, password, code, trust, reconnect, false, false, -1);
    return;
  }
  StartLogin(kWorldLogin, std::string(), std::string(), code, trust, reconnect, ticketId == -1, true, ticketId);
}

void LoginController::DirectLogin(int32_t loginKind, const std::string& name, const std::string& secret,
                                  const std::string& code, bool trust) {
  worldConnection.Reset();
  worldSelection = -1;
  ticketId = -1;
  ticketValue = 0;
  useToken = false;
  tokenAttempt = false;
  mode = kPasswordMode;
  hopWaitTicks = 0;
  reply45Value = -1;
  reply29Value = -1;
  reconnectArg = false;
  StartLogin(loginKind, name, secret, code, trust, false, false, false, ticketId);
}

void LoginController::LobbyLogin(const std::string& code, bool trust) {
  worldSelection = -1;
  ticketId = -1;
  retries = 0;
  worldConnection.Reset();
  mode = kPasswordMode;
  useToken = true;
  tokenAttempt = true;
  lobbyResult = -2;
  StartLogin(kLobbyLogin, std::string(), std::string(), code, trust, false, false, false, -1);
}

void LoginController::OAuthWorldLogin(const std::string& code, bool trust) {
  // The token stands for the account: nothing typed earlier goes with it.
  username.clear();
  password.clear();
  worldConnection.Reset();
  worldSelection = -1;
  ticketId = -1;
  ticketValue = 0;
  mode = kPasswordMode;
  useToken = true;
  tokenAttempt = true;
  hopWaitTicks = 0;
  reply45Value = -1;
  reply29Value = -1;
  worldResult = -2;
  StartLogin(kWorldLogin, std::string(), std::string(), code, trust, false, false, false, -1);
}

void LoginController::LeaveWorld(bool relogin) {
  stage = kIdle;
  busy = false;
  worldResult = -2;
  lobbyResult = -2;
  deviceCode.Stop();
  host.FadeOutLoginMusic(kMusicFadeSeconds);
  if (relogin) {
    host.SetClientState(ClientState::kLoggingIn);
    worldConnection.Reset();
    if (worldSelection == -1) {
      StartLogin(kLobbyLogin, username, password, std::string(), false, false, false, false, ticketId);
    } else {
      StartLogin(kLobbyLogin, std::string(), std::string(), std::string(), false, false, ticketId == -1, true, ticketId);
    }
  } else {
    host.SetClientState(ClientState::kLoginScreen);
  }
  host.TellLauncherInGame(false);
}

}  // namespace hlx
