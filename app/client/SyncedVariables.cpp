/*
 * Uploads changed variables in rounds. Set and MarkChanged collect ids, SendChanges copies their
 * values into a snapshot and sends it from sentCount onwards, and Acknowledge drops the snapshot
 * once it has all gone out. Changes made meanwhile gather for the next round. An interrupted
 * session rewinds sentCount, so the same snapshot is sent again with the values it was taken with.
 */
#include "app/client/SyncedVariables.h"

#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"
#include "net/Connection.h"

namespace hlx {

void PayloadValueWriter::WriteValue(int32_t id, const TypedValue& value, ByteBuffer& out) {
  if (const int32_t* number = value.Get<int32_t>()) {
    out.WriteUInt32(static_cast<uint32_t>(*number));
  } else if (const int64_t* wide = value.Get<int64_t>()) {
    out.WriteUInt64(static_cast<uint64_t>(*wide));
  } else if (const String* text = value.GetString()) {
    out.WriteGameString(text->Data(), text->Length());
  } else {
    out.WriteUInt32(0);
  }
}

SyncedVariables::SyncedVariables(SyncedValueWriter* valueWriter)
    : writer(valueWriter != nullptr ? valueWriter : &payloadWriter) {}

void SyncedVariables::Set(int32_t id, const TypedValue& value) {
  values[id] = value;
  changed.insert(id);
}

void SyncedVariables::SendChanges(int64_t nowMs, Connection* game) {
  if (nowMs < nextUploadMs) return;
  if (snapshot.empty()) {
    if (changed.empty()) return;
    snapshot.reserve(changed.size());
    for (int32_t id : changed) {
      Record record;
      record.id = id;
      // MarkChanged can name an id that has no stored value; its record then goes out with an
      // empty value.
      auto found = values.find(id);
      if (found != values.end()) record.value = found->second;
      snapshot.push_back(std::move(record));
    }
    changed.clear();
    sentCount = 0;
    if (snapshot.empty()) return;
  }
  // Everything is sent but not yet acknowledged, so no new snapshot is taken.
  if (sentCount >= static_cast<int32_t>(snapshot.size())) return;
  if (game == nullptr || game->QueuedBytes() > kQueuedLimit) return;

  PacketHandle packet = OutgoingPacketPool::Acquire(kUploadPacket, game->CipherOut());
  if (!packet) return;
  ByteBuffer& out = packet->buffer;
  const uint64_t lengthPosition = out.Position();
  // This byte and the next are placeholders, filled in at the end. The length counts the flag byte
  // too: 10 bytes of records announce 11.
  out.WriteUInt8(0);
  const uint64_t lastPosition = out.Position();
  out.WriteUInt8(0);
  const uint64_t queued = static_cast<uint64_t>(game->QueuedBytes());
  if (lastPosition + queued <= kPacketLimit) {
    while (sentCount < static_cast<int32_t>(snapshot.size())) {
      const Record& record = snapshot[sentCount];
      const uint64_t recordStart = out.Position();
      out.WriteUInt16(static_cast<uint32_t>(record.id));
      writer->WriteValue(record.id, record.value, out);
      if (out.Failed() || out.Position() - lengthPosition - 1 > kMaxPayload) {
        // The record does not fit behind a one-byte length: it waits for the
        // next packet, or, when it would not fit even alone, it can never be
        // sent and is skipped rather than holding the upload up for ever.
        out.ClearFailure();
        out.SetPosition(recordStart);
        if (recordStart != lastPosition + 1) break;
        DiagnosticReport("synced variable too large", __FILE__, __LINE__, "variable %d skipped", record.id);
        ++sentCount;
        continue;
      }
      ++sentCount;
      // Tested after the record is written, so the last record may carry the total past the limit.
      if (out.Position() + queued > kPacketLimit) break;
    }
  }
  const uint64_t end = out.Position();
  out.SetPosition(lengthPosition);
  out.WriteUInt8(static_cast<uint32_t>(end - lengthPosition - 1));
  out.WriteUInt8(sentCount >= static_cast<int32_t>(snapshot.size()) ? 1 : 0);
  out.SetPosition(end);
  game->QueuePacket(packet);
  // Set only once a packet was queued, so a step that stopped earlier is tried again on the next
  // call, not a second later.
  nextUploadMs = nowMs + kIntervalMs;
}

void SyncedVariables::OnStateChange(int32_t oldState, int32_t newState) {
  if (newState == ClientState::kConnectionLost || newState == ClientState::kReconnecting ||
      newState == ClientState::kChangingWorld) {
    RestartSnapshot();
  }
}

void SyncedVariables::Acknowledge() {
  // After a restart sentCount is 0, so an acknowledgement arriving before the resend is complete
  // is ignored.
  if (sentCount < static_cast<int32_t>(snapshot.size())) return;
  snapshot.clear();
  sentCount = 0;
}

void SyncedVariables::Reset() {
  values.clear();
  changed.clear();
  snapshot.clear();
  sentCount = 0;
  nextUploadMs = 0;
}

}  // namespace hlx
