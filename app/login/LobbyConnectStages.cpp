/*
 * Drives the lobby session one stage per tick: connect, wait for the socket, send the login
 * packet, read the reply byte. The stage, session key and connect reply live in the session
 * record, so each change made here is at once what its readers see. Time-outs and lost connections
 * go through Retry, which switches ports and starts over with a new packet and key. A refusal from
 * the server ends the session without a retry.
 */
#include "app/login/LobbyConnectStages.h"

#include <memory>

#include "app/login/ServerAddress.h"
#include "core/random/Random30.h"
#include "core/random/SystemRandom.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/LoginCrypto.h"
#include "net/OutgoingPacketPool.h"
#include "net/Socket.h"
#include "protocol/ProtocolReaders.h"

namespace hlx {

// The session record's stages and states are the stage machine's own.
static_assert(LobbySession::kStageOpening == LobbyConnectStages::kConnect);
static_assert(LobbySession::kStageReady == LobbyConnectStages::kLoggedIn);

LobbyConnectStages::LobbyConnectStages(Connection& lobbyConnection, ServerAddress& lobbyAddress,
                                       const RsaKey& loginKey, const LobbyLoginDetails& details,
                                       LobbyStatus& replies)
    : session_(replies), connection(lobbyConnection), address(lobbyAddress), loginKey(loginKey), details(details) {}

void LobbyConnectStages::OnStateChange(int32_t oldState, int32_t newState) {
  session_.OnStateChange(oldState, newState);
  // Only the counters start afresh; the address keeps whichever port the last retry left selected.
  if (newState == ClientState::kLoginScreenWithLobby) {
    stageTicks = 0;
    retries = 0;
  }
}

void LobbyConnectStages::Update() {
  int32_t& stage = session_.stage;
  int32_t& result = session_.connectReply;
  if (stage == kIdle) return;
  if (stage == kLoggedIn) {
    // Once logged in, a lost connection just ends the session; the retries serve only the way to
    // the login.
    if (!connection.IsConnected()) stage = kIdle;
    return;
  }
  // The count covers the whole attempt, not one stage, and Retry restarts it. On tick 2001 Retry
  // selects stage 10, so the switch below reconnects within the same tick, or does nothing if the
  // session became idle.
  if (++stageTicks > kTickLimit) Retry();
  switch (stage) {
    case kConnecting:
      Connecting();
      break;
    case kConnect:
      connection.Connect(address.host.c_str(), address.CurrentPort());
      connection.DiscardQueue();
      stage = kConnecting;
      break;
    case kAwaitingReply: {
      if (!connection.IsConnected()) {
        Retry();
        break;
      }
      if (connection.Available() == 0) break;
      ByteBuffer& reply = connection.Read(1);
      result = reply.ReadUInt8();
      reply.SetPosition(0);
      // The reply code stays in the session record when the session goes idle, so the reason for
      // the refusal can still be read.
      if (result != kAccepted) {
        connection.Reset();
        stage = kIdle;
        break;
      }
      // Must use the key SendLogin put in the last packet, since the server derives its side from
      // the same words; the opcodes could not be read otherwise.
      connection.KeyCiphers(session_.xteaKey);
      stage = kLoggedIn;
      connection.DiscardQueue();
      if (!connection.Flush()) {
        Retry();
      } else {
        connection.idleTime = 0;
      }
      break;
    }
    default:
      break;
  }
}

// Allows four connects in all, the first and three retries, on alternating ports. After the fourth
// failure the session goes idle with reply -5.
void LobbyConnectStages::Retry() {
  int32_t& stage = session_.stage;
  connection.Reset();
  if (retries < kMaxRetries) {
    address.useAlternate = !address.useAlternate;
    stageTicks = 0;
    ++retries;
    stage = kConnect;
  } else {
    stage = kIdle;
    session_.connectReply = -5;
  }
}

void LobbyConnectStages::Connecting() {
  if (connection.State() == Socket::kConnecting) return;
  if (!connection.IsConnected()) {
    Retry();
    return;
  }
  if (!SendLogin()) {
    Retry();
    return;
  }
  session_.stage = kAwaitingReply;
}

// Builds the packet as a plain head, the RSA block with the session key, then the client details
// enciphered with that key. False means nothing usable was sent, and the caller retries.
bool LobbyConnectStages::SendLogin() {
  PacketHandle packet = OutgoingPacketPool::Acquire({kLoginOpcode, -2}, connection.CipherOut());
  if (!packet) return false;
  ByteBuffer& out = packet->buffer;
  WriteZero16(out);  // the payload length, patched once known
  out.WriteUInt16(kClientVersion);
  out.WriteUInt16(kClientSubVersion);

  ByteBuffer block;
  block.Resize(kSecureBlockBytes);
  block.Resize(kSecureBlockBytes);  // zero-filled
  block.WriteUInt8(10);
  // A fresh session key for every packet; without random words there is no
  // key to send, and the attempt fails like a lost connection.
  uint32_t (&seed)[4] = session_.xteaKey;
  if (!SystemRandom::ReadWords(seed, 4)) return false;
  for (uint32_t word : seed) block.WriteUInt32(word);
  for (int i = 0; i < 10; ++i) {
    const uint32_t high = static_cast<uint32_t>(NextRandom30(65535));
    const uint32_t low = static_cast<uint32_t>(NextRandom30(65535));
    block.WriteUInt32((high << 16) | low);
  }
  block.WriteUInt16(static_cast<uint32_t>(NextRandom30(65535)));
  if (!RsaEncryptBuffer(block, loginKey)) return false;
  out.WriteBytes(block.Data(), block.Position());

  const uint64_t regionStart = out.Position();
  out.WriteGameString(details.sessionText.data(), details.sessionText.size());
  out.WriteUInt16(details.affiliate & 0xFFFF);
  out.WriteUInt64((uint64_t{details.highWord} << 32) | details.lowWord);
  out.WriteGameString(details.extraText.data(), details.extraText.size());
  out.WriteUInt8(details.language);
  out.WriteUInt8(details.game);
  out.WriteBytes(details.uid, sizeof details.uid);
  // A leading byte tells whether a text follows: "ab" is written as 1, 97, 98, 0, and an empty
  // text as a single 0.
  if (!details.optionalText.empty()) {
    out.WriteUInt8(1);
    out.WriteBytes(details.optionalText.data(), details.optionalText.size());
    out.WriteUInt8(0);
  } else {
    out.WriteUInt8(0);
  }
  ByteBuffer machine;
  EncodeTextRecord(details.machineInfo, machine);
  out.WriteBytes(machine.Data(), machine.Capacity());
  // XTEA works on 8-byte blocks. Seven spare bytes bring the last real byte into a whole block at
  // any length: 21 bytes become 28, of which whole blocks cover 24.
  const uint8_t padding[kPaddingBytes] = {};
  out.WriteBytes(padding, kPaddingBytes);
  if (out.Failed()) return false;

  XteaEncipher(out, seed, regionStart, out.Position());
  // The length leaves out the opcode byte and the two length bytes: at position 303 it is 300.
  out.PatchSize16(out.Position() - 3);
  connection.QueuePacket(packet);
  return connection.Flush();
}

}  // namespace hlx
