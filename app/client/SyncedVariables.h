// SyncedVariables: the client variables the server keeps for the player; the
// client uploads the ones it changed, in small batches of at most one packet
// per second, and never while the game connection is backed up.
//
// The record owns the values, the set of changed ids and the snapshot of
// records being uploaded. A snapshot is taken when changes exist and no
// snapshot is pending; its records go out in packets of client type 86,
// whose payload announces its length in one byte, so a packet carries at most
// 255 bytes after that byte, and less when the connection's queue would pass
// about 1500 bytes; a record too large for any packet is reported and skipped; the server's
// acknowledgement releases it once every record was sent. The value writer
// (the variable definitions' value types) is not owned. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/tick/ClientState.h"
#include "core/containers/TypedValue.h"
#include "net/OutgoingPacketPool.h"

namespace hlx {

class ByteBuffer;
class Connection;

// Writes one variable's value by its definition's value type.
class SyncedValueWriter {
 public:
  virtual ~SyncedValueWriter() = default;
  virtual void WriteValue(int32_t id, const TypedValue& value, ByteBuffer& out) = 0;
};

// The writer used until the variable definitions exist: a value is written
// by its payload (32-bit integer, 64-bit integer, game string); no value is
// written as a 32-bit 0.
class PayloadValueWriter final : public SyncedValueWriter {
 public:
  void WriteValue(int32_t id, const TypedValue& value, ByteBuffer& out) override;
};

class SyncedVariables final : public ClientStateObserver {
 public:
  // Client packet type 86: a variable payload with a one-byte length.
  static constexpr ClientPacketDescriptor kUploadPacket{86, -1};
  static constexpr uint64_t kMaxPayload = 255;  // what the one-byte length can announce
  static constexpr int32_t kQueuedLimit = 1200;
  static constexpr int32_t kPacketLimit = 1500;
  static constexpr int64_t kIntervalMs = 1000;

  struct Record {
    int32_t id = 0;
    TypedValue value;
  };

  explicit SyncedVariables(SyncedValueWriter* writer = nullptr);

  // Stores a value and marks the id changed.
  void Set(int32_t id, const TypedValue& value);
  void MarkChanged(int32_t id) { changed.insert(id); }

  // One upload step; the tick calls it in client state 30.
  void SendChanges(int64_t nowMs, Connection* game);

  // The server's acknowledgement: releases the snapshot once every record
  // was sent.
  void Acknowledge();
  // The connection was lost or the world changes: send the snapshot again.
  void RestartSnapshot() { sentCount = 0; }
  // Entering 35, 36 or 37 restarts the snapshot.
  void OnStateChange(int32_t oldState, int32_t newState) override;
  // A new login.
  void Reset();

  size_t ChangedCount() const { return changed.size(); }
  const std::vector<Record>& Snapshot() const { return snapshot; }
  int32_t SentCount() const { return sentCount; }
  int64_t NextUploadMs() const { return nextUploadMs; }

 private:
  SyncedValueWriter* writer;
  PayloadValueWriter payloadWriter;
  std::unordered_map<int32_t, TypedValue> values;
  std::unordered_set<int32_t> changed;
  std::vector<Record> snapshot;
  int32_t sentCount = 0;
  int64_t nextUploadMs = 0;
};

}  // namespace hlx
