// PacketDecoderSet: the server-packet read loop and dispatch of the lobby and
// game connections, and the handler of every server opcode.
//
// Built once by the client init with the ProtocolClient its handlers change
// and the two connections (owned by the application, which the login steps
// also use). Construction registers a handler for every server opcode but 44:
// the decoders built so far, and for every opcode whose decoder belongs to a
// subsystem not built yet a handler that only counts the packet as skipped
// (its payload is consumed by its size all the same). Update, once per game
// tick, reads up to 100 packets from the connection of the client state,
// sends a keep-alive every 51 updates, flushes the queue and turns a lost
// connection into a client-state change.
//
// Bounds: a handler sees a buffer of exactly its payload; a read past it
// fails the packet, which is dropped whole. An opcode the table does not
// know, or a length above the 50000-byte incoming buffer, means the stream
// can no longer be framed: the connection is dropped as lost. A packet
// answered Retry waits at the head of the stream, offered again each update;
// once it has waited past the stall mark (500 answers in a row) and answers
// Retry again, it is dropped as failed, reported on standard output once per
// opcode, and reading goes on. No exception leaves a handler call.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketTables.h"

namespace hlx {

class Connection;
struct ProtocolClient;

struct PacketCounters {
  uint64_t completed = 0;  // dispatched and completed (handled, failed or skipped)
  uint64_t skipped = 0;    // completed by a handler whose decoder is not built yet
  uint64_t failed = 0;     // answered Failed or read past their payload
  uint64_t retried = 0;    // Retry answers
  uint64_t abandoned = 0;  // still Retry past the stall mark, so dropped as failed (also counted there)
};

class PacketDecoderSet {
 public:
  static constexpr int32_t kPacketBudget = 100;
  static constexpr int32_t kKeepAliveInterval = 50;  // a keep-alive once the count passes it
  static constexpr int32_t kStallRetries = 499;
  static constexpr int32_t kGameLostReason = 100;
  static constexpr int32_t kLobbyLostReason = 101;

  PacketDecoderSet(ProtocolClient& client, Connection& game, Connection& lobby);
  PacketDecoderSet(const PacketDecoderSet&) = delete;
  PacketDecoderSet& operator=(const PacketDecoderSet&) = delete;

  // The tick's step; readPackets false only flushes and keeps alive.
  void Update(bool readPackets);
  // The connection of the client state is lost: reset it, record the reason
  // and move to 35 (game) or 10 (lobby).
  void Disconnect();
  // Up to 100 packets from the connection.
  void ReadPackets(Connection& connection);
  // The client-state observer operation.
  void OnStateChange(int32_t oldState, int32_t newState);

  // Replaces the handler of a server opcode (0-194); an empty one drops the
  // packet's payload.
  void SetHandler(int32_t opcode, PacketHandler handler);
  const PacketHandler& Handler(int32_t opcode) const { return handlers[opcode]; }
  // Registers the counting handler that stands in for a decoder not built yet.
  void SetSkipped(int32_t opcode);
  bool IsSkipped(int32_t opcode) const { return skippedOpcodes[opcode]; }

  const PacketCounters& Counters(int32_t opcode) const { return counters[opcode]; }
  uint64_t TotalCompleted() const;
  // One line per opcode that was seen: "opcode completed skipped failed retried".
  std::string DebugDump() const;

  ProtocolClient& Client() { return client; }
  Connection& GameConnection() { return game; }
  Connection& LobbyConnection() { return lobby; }

  int32_t keepAliveTicksGame = 0;
  bool retryPending = false;
  bool enteredGame = false;
  int32_t keepAliveTicksLobby = 0;
  int32_t disconnectReason = 0;
  uint64_t framingErrors = 0;  // connections dropped because the stream could not be framed

 private:
  enum class Step : uint8_t { kDispatched, kWait, kStop };
  Step ReadOne(Connection& connection);
  bool DecodeOpcode(Connection& connection);
  void DropUnframed(Connection& connection, int32_t opcode);
  void UpdateConnection(Connection& connection, int32_t& keepAliveTicks, bool readPackets, bool lobbyPath);

  ProtocolClient& client;
  Connection& game;
  Connection& lobby;
  std::array<PacketHandler, kServerPacketCount> handlers;
  std::array<bool, kServerPacketCount> skippedOpcodes{};
  std::array<PacketCounters, kServerPacketCount> counters{};
  ByteBuffer payload;  // the handler's view: exactly the payload's bytes
};

// Registrars of the decoders built so far (each in its own source file).
void RegisterLocalPlayerPackets(PacketDecoderSet& set, ProtocolClient& client);
void RegisterLobbyStatusPackets(PacketDecoderSet& set, ProtocolClient& client);
void RegisterWorldListPackets(PacketDecoderSet& set, ProtocolClient& client);
void RegisterIgnoredPackets(PacketDecoderSet& set);
void RegisterGameStatePackets(PacketDecoderSet& set, ProtocolClient& client);
void RegisterChatPackets(PacketDecoderSet& set, ProtocolClient& client);
void RegisterServerRequestPackets(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
