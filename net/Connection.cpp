#include "net/Connection.h"

#include <cstdio>

#include "net/IsaacRandom.h"
#include "net/Socket.h"

namespace hlx {

Connection::Connection() { buffer.Resize(kIncomingBufferSize); }

Connection::~Connection() = default;

void Connection::Connect(const char* host, uint16_t port) {
  cipherOut.reset();
  cipherIn.reset();
  char address[320];
  std::snprintf(address, sizeof address, "%s:%u", host, static_cast<unsigned>(port));
  auto fresh = std::make_shared<Socket>();
  fresh->Open(address, kRingSize, kSendBufferSize, kKernelReceiveSize, kKernelSendSize, true);
  socket = std::move(fresh);
  if (socket->State() != Socket::kConnected && socket->LastError() != 0) {
    Reset();
  }
}

void Connection::Reset() {
  if (socket) {
    Flush();
    if (opcode != -1) lastOpcode = opcode;
    opcode = -1;
    payloadRead = false;
    retryCount = 0;
    stalled = false;
    // A first opcode byte read from the old socket must not start the next
    // connection's first packet.
    needFirstByte = true;
    socket->Close();
    socket.reset();
    queue.clear();
    queuedBytes = 0;
  }
  bytesSent = 0;
  bytesReceived = 0;
}

void Connection::QueuePacket(const PacketHandle& packet) {
  if (!packet) return;
  // The cipher value is taken here, in queue order, so the server's stream
  // stays in step even when a built packet is dropped unqueued.
  if (cipherOut) packet->Encipher(*cipherOut);
  packet->sendLength = static_cast<int32_t>(packet->buffer.Position());
  packet->buffer.SetPosition(0);
  queuedBytes += packet->sendLength;
  queue.push_back(packet);
}

bool Connection::Flush() {
  if (!socket) return false;
  if (queue.empty()) return true;
  if (socket->State() != Socket::kConnected) return false;
  while (!queue.empty()) {
    OutgoingPacket& packet = *queue.front();
    if (packet.sendLength > 0) {
      const uint64_t sent = socket->Send(packet.buffer.Data(), static_cast<uint64_t>(packet.sendLength));
      if (sent == 0) break;
      bytesSent += packet.sendLength;
      queuedBytes -= packet.sendLength;
    }
    queue.pop_front();
  }
  if (socket->State() != Socket::kClosed) socket->FlushSendBuffer();
  return true;
}

bool Connection::DropSocket() {
  if (!socket) return false;
  parkedSocket = std::move(socket);
  socket.reset();
  return true;
}

void Connection::DiscardQueue() {
  queue.clear();
  queuedBytes = 0;
}

uint64_t Connection::Available() { return IsConnected() ? socket->Available() : 0; }

ByteBuffer& Connection::Read(uint64_t n) {
  buffer.SetPosition(0);
  buffer.ClearFailure();
  if (n > buffer.Capacity()) {
    // A packet larger than the incoming buffer cannot be read whole; taking a
    // cut part would hand the caller a truncated record as complete. The
    // connection drops, as for any oversize packet.
    Reset();
    buffer.MarkFailed();
    return buffer;
  }
  uint64_t received = socket ? socket->Receive(buffer.Data(), n) : 0;
  bytesReceived += static_cast<int32_t>(received);
  buffer.SetPosition(received >= n ? 0 : received);
  return buffer;
}

uint64_t Connection::ReadInto(uint8_t* destination, uint64_t n) {
  const uint64_t received = socket && n > 0 ? socket->Receive(destination, n) : 0;
  bytesReceived += static_cast<int32_t>(received);
  return received;
}

bool Connection::IsConnected() const { return socket && socket->State() == Socket::kConnected; }

bool Connection::PeerClosed() { return !socket || socket->PeerHasClosed(); }

uint32_t Connection::State() const { return socket ? socket->State() : Socket::kClosed; }

int32_t Connection::GetPing() { return socket ? socket->GetPing() : -1; }

void Connection::KeyCiphers(const uint32_t sessionKey[4]) {
  constexpr uint32_t kIncomingOffset = 50;
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(sessionKey);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(sessionKey[0] + kIncomingOffset, sessionKey[1] + kIncomingOffset, sessionKey[2] + kIncomingOffset,
           sessionKey[3] + kIncomingOffset);
  SetCiphers(std::move(out), std::move(in));
}

void Connection::SetCiphers(std::unique_ptr<IsaacRandom> out, std::unique_ptr<IsaacRandom> in) {
  cipherOut = std::move(out);
  cipherIn = std::move(in);
}

}  // namespace hlx
