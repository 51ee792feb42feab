// The login protocol's stages of the LoginController: handshake, login
// block with its secure block and archive checksums, the replies and the
// login-success block, the world-entry data and the client-variable chunks.
// Each handler runs once per tick and returns at once while the bytes it
// needs have not arrived.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"
#include "app/login/LoginHost.h"
#include "app/login/OAuthTokens.h"
#include "app/login/ServerAddress.h"
#include "app/tick/ClientState.h"
#include "net/Connection.h"
#include "net/LoginCrypto.h"
#include "protocol/PacketTables.h"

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

const ClientPacketDescriptor& LoginPacket(int32_t opcode) { return *FindLoginPacket(opcode); }

int32_t Signed24(uint32_t value) { return value > 0x7FFFFF ? static_cast<int32_t>(value) - 0x1000000 : static_cast<int32_t>(value); }

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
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
  // Ticket and token logins are not built: every attempt is a password login.
  stage = kLoginBlock;
}

bool LoginController::BuildSecureBlock(ByteBuffer& block, bool credentials) {
  block.Reset();
  block.Resize(kSecureBlockBytes);
  block.Resize(kSecureBlockBytes);  // the same size again zero-fills it
  block.WriteUInt8(10);
  for (uint32_t& word : cipherKey) {
    word = keyGenerator.Next();
    block.WriteUInt32(word);
  }
  block.WriteUInt64(serverKey);
  const bool lostConnection = host.CurrentClientState() == ClientState::kConnectionLost;
  if (lostConnection) {
    for (uint32_t word : previousKey) block.WriteUInt32(word);
  }
  std::copy(std::begin(cipherKey), std::end(cipherKey), std::begin(previousKey));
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
  if (credentials && !lostConnection) {
    block.WriteUInt8(0);  // no token
    block.WriteGameString(password.data(), password.size());
    block.WriteUInt64(ticketValue);
    block.WriteUInt64(clientNonce);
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

  Connection& connection = CurrentConnection();
  connection.DiscardQueue();
  const bool world = kind == kWorldLogin;
  PacketHandle packet = LoginPacketPool::Acquire(LoginPacket(world ? kWorldBlockOpcode : kLobbyBlockOpcode), nullptr);
  if (!packet) return Fail(22);
  ByteBuffer& out = packet->buffer;
  out.WriteUInt16(0);
  out.WriteUInt32(kProtocolVersion);
  out.WriteUInt32(kProtocolSubVersion);
  if (world) out.WriteUInt8(reconnecting ? 1 : 0);
  ByteBuffer block;
  if (!BuildSecureBlock(block, true)) return Fail(22);
  out.WriteBytes(block.Data(), block.Position());
  const uint64_t regionStart = out.Position();
  out.WriteUInt8(1);  // no ticket id: the account name follows
  out.WriteGameString(username.data(), username.size());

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
    // A password login sets the environment flag only for the two client variants.
    out.WriteUInt8(d.liveEnvironment && (d.variantCode == 7 || d.variantCode == 8) ? 1 : 0);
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
    lobbyResult = 49;  // the attempt ends by its time-out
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

void LoginController::ReadTrustValue(ByteBuffer& block) {
  if (block.ReadUInt8() != 1) return;
  IsaacRandom* cipherIn = CurrentConnection().CipherIn();
  if (cipherIn == nullptr || block.Remaining() < 4) {
    block.MarkFailed();
    return;
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(block.ReadUInt8() - cipherIn->Next());
  host.StoreTrustValue(accountHash, static_cast<int32_t>(value));
}

void LoginController::ReadSuccessBlock() {
  ByteBuffer block;
  if (!Take(static_cast<uint64_t>(successLength), block)) return;
  ReadTrustValue(block);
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
    // The assigned world becomes the world the next world login connects to.
    if (worldId != 0xFFFF && !worldHost.IsEmpty()) {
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
    if (block.Failed()) return Fail(22);
  }
  account = std::move(info);
  stage = kIdle;
  busy = false;
  if (kind == kWorldLogin) {
    worldResult = 2;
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
  // The values of the chunk need the variable definitions to be decoded;
  // the chunk is kept and its marker drives the exchange.
  const bool last = !variableChunk.empty() && variableChunk[0] == 1;
  if (!last) {
    stage = kChunkLength;
    return;
  }
  if (!QueueAndFlush(LoginPacket(kAcknowledgeOpcode), false)) return Fail(22);
  stage = kSecondReply;
}

void LoginController::StartLogin(int32_t loginKind, const std::string& name, const std::string& secret,
                                 const std::string& code, bool trust, bool reconnect) {
  kind = loginKind;
  username = name;
  password = secret;
  authCode = code;
  trustComputer = trust;
  reconnecting = reconnect;
  accountHash = AccountHash(username);
  if (username.empty() || password.empty()) {
    Record(3);
    reconnecting = false;
    return;
  }
  CurrentConnection().Reset();
  BeginAttempt(loginKind);
}

void LoginController::LoginToWorld(bool reconnect, const std::string& code, bool trust) {
  ticketValue = 0;
  StartLogin(kWorldLogin, username, password, code, trust, reconnect);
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
    StartLogin(kLobbyLogin, username, password, std::string(), false, false);
  } else {
    host.SetClientState(ClientState::kLoginScreen);
  }
  host.TellLauncherInGame(false);
}

}  // namespace hlx
