#include "protocol/PacketDecoderSet.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "core/diag/Log.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/OutgoingPacketPool.h"
#include "protocol/ComponentPackets.h"
#include "protocol/ClientStatePackets.h"
#include "protocol/EntityPackets.h"
#include "protocol/IncomingPacket.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"
#include "protocol/PublicChatPacket.h"
#include "protocol/SubInterfacePackets.h"
#include "protocol/SoundPackets.h"

namespace hlx {

PacketDecoderSet::PacketDecoderSet(ProtocolClient& client, Connection& game, Connection& lobby)
    : client(client), game(game), lobby(lobby) {
  // Every opcode starts as skipped; the registrars below replace the ones
  // whose decoders exist. Opcode 44 has no handler: its payload is dropped.
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    if (opcode != kUnhandledServerOpcode) SetSkipped(opcode);
  }
  RegisterIgnoredPackets(*this);
  RegisterLocalPlayerPackets(*this, client);
  RegisterLobbyStatusPackets(*this, client);
  RegisterWorldListPackets(*this, client);
  RegisterGameStatePackets(*this, client);
  RegisterServerRequestPackets(*this, client);
  RegisterEntityPackets(*this, client);
  RegisterComponentPackets(*this, client);
  RegisterSubInterfacePackets(*this, client);
  RegisterPublicChatPacket(*this, client);
  RegisterSoundPackets(*this, client);
  RegisterClientStatePackets(*this, client);
}

void PacketDecoderSet::SetHandler(int32_t opcode, PacketHandler handler) {
  if (opcode < 0 || opcode >= kServerPacketCount) return;
  handlers[opcode] = std::move(handler);
  skippedOpcodes[opcode] = false;
}

void PacketDecoderSet::SetSkipped(int32_t opcode) {
  if (opcode < 0 || opcode >= kServerPacketCount) return;
  PacketCounters* counter = &counters[opcode];
  handlers[opcode] = [counter](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& {
    ++counter->skipped;
    return PacketStatus::Handled;
  };
  skippedOpcodes[opcode] = true;
}

uint64_t PacketDecoderSet::TotalCompleted() const {
  uint64_t total = 0;
  for (const PacketCounters& counter : counters) total += counter.completed;
  return total;
}

std::string PacketDecoderSet::DebugDump() const {
  std::string out;
  char line[96];
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    const PacketCounters& c = counters[opcode];
    if (c.completed == 0 && c.retried == 0) continue;
    std::snprintf(line, sizeof line, "%d %llu %llu %llu %llu\n", opcode, static_cast<unsigned long long>(c.completed),
                  static_cast<unsigned long long>(c.skipped), static_cast<unsigned long long>(c.failed),
                  static_cast<unsigned long long>(c.retried));
    out += line;
  }
  return out;
}

void PacketDecoderSet::Update(bool readPackets) {
  const int32_t state = client.host.CurrentClientState();
  if (state == ClientStates::kInGame) {
    UpdateConnection(game, keepAliveTicksGame, readPackets, false);
  } else if (state == ClientStates::kLobby ||
             (state == ClientStates::kLoginScreenWithLobby && client.host.LobbySessionActive())) {
    UpdateConnection(lobby, keepAliveTicksLobby, readPackets, true);
  }
}

void PacketDecoderSet::UpdateConnection(Connection& connection, int32_t& keepAliveTicks, bool readPackets,
                                        bool lobbyPath) {
  ProtocolHost& host = client.host;
  // 1. A lost connection; on the lobby path a running login owns it.
  if (!connection.IsConnected()) {
    if (lobbyPath && host.LoginInProgress()) return;
    Disconnect();
    return;
  }
  // 2. Packets, unless a script waits on what they would change.
  if (readPackets && !host.ScriptsWaiting()) {
    ReadPackets(connection);
    if (!lobbyPath || host.CurrentClientState() == ClientStates::kLobby) {
      // The loss is handled on the next tick.
      if (!connection.IsConnected()) return;
    } else if (!host.LobbySessionActive()) {
      return;
    }
  }
  // 3. Keep-alive once every 51 updates.
  if (++keepAliveTicks > kKeepAliveInterval) {
    PacketHandle packet = OutgoingPacketPool::Acquire(kKeepAlivePacket, connection.CipherOut());
    connection.QueuePacket(packet);
    keepAliveTicks = 0;
  }
  // 4. Flush; a socket that cannot take the queue is a loss.
  if (!connection.Flush()) Disconnect();
}

void PacketDecoderSet::Disconnect() {
  const int32_t state = client.host.CurrentClientState();
  if (state == ClientStates::kInGame) {
    game.Reset();
    disconnectReason = kGameLostReason;
    client.host.SetClientState(ClientStates::kConnectionLost);
  } else if (state == ClientStates::kLobby ||
             (state == ClientStates::kLoginScreenWithLobby && client.host.LobbySessionActive())) {
    lobby.Reset();
    disconnectReason = kLobbyLostReason;
    client.host.SetClientState(ClientStates::kLoginScreen);
  }
}

void PacketDecoderSet::OnStateChange(int32_t oldState, int32_t newState) {
  if (newState == ClientStates::kLoginScreen) {
    lobby.Reset();
    game.Reset();
  } else if (newState == ClientStates::kLobby) {
    game.Reset();
  } else if (newState == ClientStates::kInGame) {
    lobby.Reset();
    if (oldState == ClientStates::kConnectionLost) {
      game.parkedSocket.reset();
    } else {
      enteredGame = true;
      client.gameState.playerGroup.reset();  // a login into the world starts without a group
    }
  }
  client.gameState.social.OnStateChange(oldState, newState);
}

void PacketDecoderSet::ReadPackets(Connection& connection) {
  int32_t budget = kPacketBudget;
  while (budget > 0) {
    const Step step = ReadOne(connection);
    if (step != Step::kDispatched) return;
    --budget;
  }
}

void PacketDecoderSet::DropUnframed(Connection& connection, int32_t opcode) {
  // The bytes that follow cannot be told apart from a new packet: reading on
  // would apply garbage to the client, so the connection counts as lost.
  connection.lastOpcode = opcode;
  connection.opcode = -1;
  connection.payloadRead = false;
  connection.retryCount = 0;
  connection.stalled = false;
  ++framingErrors;
  connection.Reset();
}

bool PacketDecoderSet::DecodeOpcode(Connection& connection) {
  uint8_t* bytes = connection.Incoming().Data();
  if (connection.needFirstByte) {
    if (connection.Available() == 0) return false;
    if (connection.ReadInto(bytes, 1) != 1) return false;
    connection.needFirstByte = false;
  }
  IsaacRandom* cipher = connection.CipherIn();
  // The cipher value is only looked at until both bytes of a two-byte
  // opcode are there; it is consumed once the opcode is complete.
  const uint8_t first = cipher != nullptr ? static_cast<uint8_t>(bytes[0] - cipher->Peek()) : bytes[0];
  if (first >= 128) {
    if (connection.Available() == 0) return false;
    if (connection.ReadInto(bytes + 1, 1) != 1) return false;
  }
  connection.needFirstByte = true;
  int32_t opcode = first;
  if (cipher != nullptr) {
    cipher->Next();
    if (first >= 128) opcode = ((first - 128) << 8) + static_cast<uint8_t>(bytes[1] - cipher->Next());
  } else if (first >= 128) {
    opcode = ((first << 8) | bytes[1]) - 0x8000;
  }
  const PacketDescriptor* descriptor = FindServerPacket(opcode);
  if (descriptor == nullptr) {
    DropUnframed(connection, opcode);
    return false;
  }
  connection.opcode = opcode;
  connection.size = descriptor->size;
  return true;
}

PacketDecoderSet::Step PacketDecoderSet::ReadOne(Connection& connection) {
  if (!connection.IsConnected()) return Step::kStop;
  if (!connection.payloadRead) {
    if (connection.opcode == -1 && !DecodeOpcode(connection)) return Step::kStop;
    uint8_t prefix[2];
    if (connection.size == -1) {
      if (connection.Available() == 0) return Step::kWait;
      if (connection.ReadInto(prefix, 1) != 1) return Step::kStop;
      connection.size = prefix[0];
    } else if (connection.size == -2) {
      if (connection.Available() < 2) return Step::kWait;
      if (connection.ReadInto(prefix, 2) != 2) return Step::kStop;
      connection.size = (prefix[0] << 8) | prefix[1];
      if (static_cast<uint64_t>(connection.size) > Connection::kIncomingBufferSize) {
        DropUnframed(connection, connection.opcode);
        return Step::kStop;
      }
    }
    if (connection.size > 0) {
      const uint64_t size = static_cast<uint64_t>(connection.size);
      if (connection.Available() < size) return Step::kWait;
      if (connection.ReadInto(connection.Incoming().Data(), size) != size) {
        DropUnframed(connection, connection.opcode);
        return Step::kStop;
      }
    }
    connection.payloadRead = true;
  }

  // Dispatch.
  const int32_t opcode = connection.opcode;
  const int32_t size = connection.size;
  PacketCounters& counter = counters[opcode];
  // The record of this dispatch; it goes back to its pool when the dispatch
  // ends, whatever the answer. Without memory for it the packet waits.
  const PacketDescriptor* descriptor = FindServerPacket(opcode);
  if (descriptor == nullptr) return Step::kStop;
  const IncomingPacketHandle record = IncomingPacketPool::Acquire(*descriptor, size);
  if (!record) return Step::kStop;
  const PacketStatus* status = &PacketStatus::Handled;
  bool touchRetryPending = false;
  if (handlers[opcode]) {
    const uint64_t length = static_cast<uint64_t>(size);
    // The buffer keeps the largest packet's storage; its capacity is this
    // packet's size, so the handler reads within the packet alone.
    payload.Fit(length);
    if (length > 0) std::memcpy(payload.Data(), connection.Incoming().Data(), length);
    payload.SetPosition(0);
    payload.ClearFailure();
    try {
      status = &handlers[opcode](payload, size, connection.CipherIn());
    } catch (const std::exception&) {
      status = &PacketStatus::Failed;
    }
    // A handler that read past its payload refused the packet, whatever it answered.
    if (payload.Failed()) status = &PacketStatus::Failed;
    touchRetryPending = true;
  }
  if (status->code == PacketStatus::Retry.code) {
    ++counter.retried;
    if (!connection.stalled) {
      retryPending = true;
      ++connection.retryCount;
      if (connection.retryCount > kStallRetries) connection.stalled = true;
      return Step::kStop;
    }
    // Offered once more after the stall mark and still not applicable. What
    // it waits for mostly comes behind it in the stream (the player it names,
    // the interface it opens into), which a waiting packet keeps unread: it
    // would wait for ever while only keep-alives go out. It is dropped as
    // refused so that reading goes on; nothing waits any more.
    status = &PacketStatus::Failed;
    retryPending = false;
    // Whoever runs the client reads it (the diagnostic sinks are silent in
    // the running client); once per opcode, so a server that keeps sending
    // one leaves one line.
    if (counter.abandoned++ == 0) {
      Log(LogLevel::kWarning, log_tag::kProtocol,
          "server packet %d dropped after %d Retry answers in a row: what it waits for never came; "
          "later ones of this opcode that stall are dropped without a report",
          opcode, connection.retryCount + 1);
    }
  }
  if (status->code == PacketStatus::Handled.code) {
    if (touchRetryPending) retryPending = false;
  } else {
    ++counter.failed;
  }
  ++counter.completed;
  // A handler may have reset the connection (a state change); its read state is then fresh already.
  if (connection.opcode == opcode) {
    connection.lastOpcode = opcode;
    connection.opcode = -1;
    connection.payloadRead = false;
    connection.retryCount = 0;
    connection.stalled = false;
  }
  return Step::kDispatched;
}

}  // namespace hlx
