// Connection: one long-lived TCP connection to a lobby or game server, with
// its queue of outgoing packets, its incoming buffer and its pair of opcode
// ciphers.
//
// The connection owns its Socket (shared, so a reconnect may park the old
// one elsewhere), both IsaacRandom ciphers (created by the login steps when a
// server accepts a login, dropped by the next Connect) and a reference to
// every queued packet until Flush hands it to the socket. Senders acquire a
// packet, write it and QueuePacket it; the tick's update flushes. Reset drops
// the socket and the queue but keeps the ciphers.
//
// Main thread only; the Socket shares nothing with other threads except the
// ping lookups it makes under the ping service's global mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/buffer/ByteBuffer.h"
#include "net/OutgoingPacketPool.h"

namespace hlx {

class IsaacRandom;
class Socket;

class Connection {
 public:
  static constexpr int64_t kRingSize = 1048576;
  static constexpr int64_t kSendBufferSize = 10240;
  static constexpr int32_t kKernelReceiveSize = 131072;
  static constexpr int32_t kKernelSendSize = 8192;
  static constexpr uint64_t kIncomingBufferSize = 50000;

  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Drops both ciphers and connects to "host:port", blocking until the
  // connect succeeds or fails. A failed connect with a recorded error resets
  // the connection.
  void Connect(const char* host, uint16_t port);

  // Flushes what it can, closes and drops the socket, empties the queue and
  // the read state; the ciphers stay. The byte counters become 0 in any case.
  void Reset();

  // Appends the packet; its write position becomes its send length. A packet
  // marked for enciphering takes the next outgoing cipher value now. Nothing
  // is sent until Flush.
  void QueuePacket(const PacketHandle& packet);

  // Hands the queued packets to the socket, oldest first, until the socket's
  // send buffer is full, then pushes that buffer to the kernel. False without
  // a socket or when the socket is not connected (with something queued).
  bool Flush();

  // The link is lost on purpose (a developer's test of the loss handling):
  // the socket moves, still open, to parkedSocket, so the connection stops
  // being connected as if the link had dropped while the server still sees
  // the session until the parked socket goes. False without a socket.
  bool DropSocket();

  // Forgets the queued packets without sending them.
  void DiscardQueue();

  // Bytes readable now (0 without a connected socket).
  uint64_t Available();
  // Reads n bytes into the incoming buffer from index 0; the position is 0
  // afterwards when all n arrived, else it counts the bytes that did. An n
  // above the buffer's capacity resets the connection and returns the buffer
  // failed, with nothing read.
  ByteBuffer& Read(uint64_t n);
  // Receives up to n bytes into the destination (callers check Available
  // first); answers the count received, which bytesReceived also counts.
  uint64_t ReadInto(uint8_t* destination, uint64_t n);

  bool IsConnected() const;
  // The server has ended the stream, although bytes it sent before may still
  // be readable (true without a socket).
  bool PeerClosed();
  // The socket's state: 0 closed or no socket, 1 connecting, 2 connected.
  uint32_t State() const;
  // The server's round-trip time in milliseconds from the ping service, -1
  // when unknown or without a socket.
  int32_t GetPing();

  // Keys both ciphers from a session key, as the servers do: the outgoing
  // one with the four words, the incoming one with each word plus 50.
  void KeyCiphers(const uint32_t sessionKey[4]);
  // Installs the two ciphers, deleting the old ones.
  void SetCiphers(std::unique_ptr<IsaacRandom> out, std::unique_ptr<IsaacRandom> in);
  IsaacRandom* CipherOut() const { return cipherOut.get(); }
  IsaacRandom* CipherIn() const { return cipherIn.get(); }

  const std::shared_ptr<Socket>& GetSocket() const { return socket; }
  std::shared_ptr<Socket> parkedSocket;  // kept aside while reconnecting after a loss

  int32_t QueuedBytes() const { return queuedBytes; }
  const std::deque<PacketHandle>& Queue() const { return queue; }
  ByteBuffer& Incoming() { return buffer; }

  int32_t opcode = -1;          // packet being read, -1 none
  int32_t size = -1;            // its size code, then its actual length once known
  int32_t lastOpcode = -1;
  bool needFirstByte = true;
  bool payloadRead = false;
  int32_t retryCount = 0;
  bool stalled = false;
  int32_t bytesSent = 0;
  int32_t bytesReceived = 0;
  int64_t idleTime = 0;         // reset when a session is keyed

 private:
  std::shared_ptr<Socket> socket;
  std::unique_ptr<IsaacRandom> cipherOut;
  std::unique_ptr<IsaacRandom> cipherIn;
  std::deque<PacketHandle> queue;
  int32_t queuedBytes = 0;
  ByteBuffer buffer;
};

}  // namespace hlx
