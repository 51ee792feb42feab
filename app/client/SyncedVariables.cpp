#include "app/client/SyncedVariables.h"

#include "core/buffer/ByteBuffer.h"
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
      auto found = values.find(id);
      if (found != values.end()) record.value = found->second;
      snapshot.push_back(std::move(record));
    }
    changed.clear();
    sentCount = 0;
    if (snapshot.empty()) return;
  }
  if (sentCount >= static_cast<int32_t>(snapshot.size())) return;
  if (game == nullptr || game->QueuedBytes() > kQueuedLimit) return;

  PacketHandle packet = OutgoingPacketPool::Acquire(kUploadPacket, game->CipherOut());
  if (!packet) return;
  ByteBuffer& out = packet->buffer;
  out.WriteUInt16(0);
  const uint64_t lastPosition = out.Position();
  out.WriteUInt8(0);
  const uint64_t queued = static_cast<uint64_t>(game->QueuedBytes());
  if (lastPosition + queued <= kPacketLimit) {
    while (sentCount < static_cast<int32_t>(snapshot.size())) {
      const Record& record = snapshot[sentCount];
      out.WriteUInt16(static_cast<uint32_t>(record.id));
      writer->WriteValue(record.id, record.value, out);
      ++sentCount;
      if (out.Position() + queued > kPacketLimit) break;
    }
  }
  out.PatchSize16(out.Position() - lastPosition);
  const uint64_t end = out.Position();
  out.SetPosition(lastPosition);
  out.WriteUInt8(sentCount >= static_cast<int32_t>(snapshot.size()) ? 1 : 0);
  out.SetPosition(end);
  game->QueuePacket(packet);
  nextUploadMs = nowMs + kIntervalMs;
}

void SyncedVariables::OnStateChange(int32_t oldState, int32_t newState) {
  if (newState == ClientState::kConnectionLost || newState == ClientState::kReconnecting ||
      newState == ClientState::kChangingWorld) {
    RestartSnapshot();
  }
}

void SyncedVariables::Acknowledge() {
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
