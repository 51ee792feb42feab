// Vs5Link and Vs5Connection: the TCP side of the update link.
//
// Vs5Connection is the connection state machine: it opens a socket to the
// primary or the secondary update server, sends the handshake, reads the
// status byte and the reply words, and then runs its current Vs5Link. A
// failed attempt switches host, counts the attempt and starts a new link; a
// refused handshake keeps the link and reports the refusal code; attempts
// are at least kVs5RetryMs apart and happen only while the connection is
// wanted. Vs5Link holds the two request queues (urgent and normal, sorted by
// key, at most 500 each), sends the 10-byte request messages and cuts the
// server's byte stream into blocks, reassembling one container per request
// straight into its final pooled buffer.
//
// Ownership: the connection owns its link and shares the socket with it
// (the link drops its reference when it closes an idle socket). A queued
// request owns its body and, once its container header arrived, its response
// buffer; the completion callback receives both. Requests that are dropped
// with a discarded link are handed to their drop callback, so that the caller
// can report them as not sent.
//
// Threads: everything here runs on the update worker's thread (or a test's
// thread); nothing locks. Time comes from the injected clock (steady ms).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cache/Vs5Protocol.h"
#include "core/text/String.h"

namespace hlx {

class Socket;

using Vs5ResponseCallback =
    std::function<void(int32_t archive, int32_t group, Vs5Buffer& response, ByteBuffer& body, bool urgent)>;
using Vs5DropCallback = std::function<void(int32_t archive, int32_t group, ByteBuffer& body, bool urgent)>;
using Vs5Clock = std::function<int64_t()>;  // steady milliseconds

// The steady clock in milliseconds.
int64_t Vs5SteadyMs();

struct Vs5QueuedRequest {
  int32_t key = 0;
  int32_t archive = -1;
  int32_t group = -1;
  bool urgent = false;
  int32_t trailer = 0;  // container bytes the server does not send; they stay zero
  ByteBuffer body;      // handed back to the callback unchanged
  int32_t priority = 0; // 0 most urgent to 3
  Vs5ResponseCallback callback;
  Vs5DropCallback dropped;
  Vs5Buffer response;   // from the container header on
  uint32_t headroom = 0; // bytes the response buffer keeps before the container
  uint32_t crc = 0;     // CRC-32 of the container bytes received so far
  bool sent = false;    // sent on the current connection
  int32_t closes = 0;   // connections the server ended while this was in flight
};

class Vs5Link {
 public:
  Vs5Link();
  ~Vs5Link();
  Vs5Link(const Vs5Link&) = delete;
  Vs5Link& operator=(const Vs5Link&) = delete;

  // False when the request's queue is full. A request that is already queued
  // is kept or replaced under the queue rules; no key is ever queued twice.
  // With headroom, the response buffer begins with that many bytes for the
  // receiver's own use (a message header written in place) and the callback
  // gets it with its position at the container's first byte; otherwise the
  // buffer is the container alone, position 0.
  bool Enqueue(int32_t archive, int32_t group, int32_t trailer, bool urgent, Vs5ResponseCallback callback,
               Vs5DropCallback dropped, ByteBuffer body, int32_t priority, uint32_t headroom = 0);
  void SendRequest(Vs5QueuedRequest& request);

  // One pass while the connection is up: idle close, sending, at most 500
  // receive steps. Answers whether the connection is still wanted; sets
  // `protocolError` when the stream cannot be followed.
  bool Update(int64_t nowMs, bool& protocolError);

  // After a successful handshake: takes the socket, sends the connection
  // info and the second message and makes every request unsent again.
  void Attach(std::shared_ptr<Socket> socket, int64_t nowMs);
  // Hands every queued request to its drop callback and empties the queues.
  void DropAll();
  // The server ended the connection: every request in flight counts the
  // close, and one that has counted kVs5ClosesBeforeFailing is handed to its
  // drop callback (DroppedOnClose is true during that call). Answers whether
  // any response completed since the link was attached.
  bool OnServerClose();
  bool DroppedOnClose() const { return droppingOnClose_; }

  // The last Update stopped at its iteration cap with bytes still unread.
  bool StoppedAtCap() const { return stoppedAtCap_; }
  // During a completion callback: the CRC-32 (as the cache computes it) of
  // every container byte received, that is all but the trailer. Summed
  // block by block while the bytes are fresh in the cache, so the receiver
  // need not read a large container again to check it.
  int32_t CompletedCrc() const { return completedCrc_; }

  size_t UrgentCount() const { return urgent_.size(); }
  size_t NormalCount() const { return normal_.size(); }
  bool Empty() const { return urgent_.empty() && normal_.empty(); }
  const Vs5QueuedRequest* Find(int32_t key, bool urgent) const;
  bool HasSocket() const { return socket_ != nullptr; }
  int64_t LastReceiveMs() const { return lastReceive_; }

 private:
  using Queue = std::vector<Vs5QueuedRequest>;

  static Queue::iterator Lookup(Queue& queue, int32_t key);
  void Insert(Queue& queue, Vs5QueuedRequest request);
  bool ReceiveStep(uint64_t available, bool& protocolError);
  void CompleteResponse();
  void EndBlock();

  Queue urgent_;
  Queue normal_;
  std::shared_ptr<Socket> socket_;
  int64_t lastReceive_ = 0;
  uint8_t send_[10] = {};           // keeps what the previous message left
  uint8_t blockHeader_[5] = {};
  int32_t blockHeaderCount_ = 0;
  uint8_t containerHeader_[5] = {};
  int32_t containerHeaderCount_ = 0;
  int32_t blockBytes_ = 0;
  int32_t currentKey_ = -1;
  Queue* currentQueue_ = nullptr;
  bool stoppedAtCap_ = false;
  int32_t completedCrc_ = 0;
  bool answeredSinceAttach_ = false;
  bool droppingOnClose_ = false;
};

class Vs5Connection {
 public:
  using StatusSink = std::function<void(int32_t attempt, int32_t code)>;
  using ResetHook = std::function<void()>;

  // Socket sizes of the update connection.
  static constexpr int64_t kRingBytes = 4194304;
  static constexpr int64_t kSendBufferBytes = 10240;
  static constexpr int32_t kKernelReceiveBytes = 1048576;
  static constexpr int32_t kKernelSendBytes = 8192;
  static constexpr uint64_t kDirectReadBytes = 16384;

  Vs5Connection(Vs5Clock clock, StatusSink status);
  ~Vs5Connection();
  Vs5Connection(const Vs5Connection&) = delete;
  Vs5Connection& operator=(const Vs5Connection&) = delete;

  // Hosts are "host:port" texts. Starts on the primary host with a new link.
  void Configure(const StringBase& primary, const StringBase& secondary, std::vector<uint8_t> handshake,
                 uint16_t replyWords);
  // Called whenever a new link replaces the old one (the worker renews its
  // HTTP client with it).
  void SetResetHook(ResetHook hook) { resetHook_ = std::move(hook); }

  // One step of the state machine, then of the link while it is up.
  void Update();

  // Queues on the current link; only while ProtocolState() is 3.
  bool Enqueue(int32_t archive, int32_t group, int32_t trailer, bool urgent, Vs5ResponseCallback callback,
               Vs5DropCallback dropped, ByteBuffer body, int32_t priority, uint32_t headroom = 0);

  // The stream closed from this side: the socket goes and the next
  // connection starts with the handshake. With `fresh` the link is replaced
  // (its requests reported back to their senders), the attempt figures and
  // the retry spacing start over and a new connection is wanted at once;
  // otherwise a new one is wanted only while requests wait.
  void CloseStream(bool fresh);
  // The probe message on the socket; nothing unless the link is up.
  void SendProbe();
  void SetWanted() { wanted_ = true; }
  bool Wanted() const { return wanted_; }
  int32_t ProtocolState() const { return state_; }
  bool SocketConnected() const;
  bool HoldsSocket() const { return socket_ != nullptr; }
  int32_t Attempt() const { return attempt_; }
  int64_t LastAttemptMs() const { return lastAttempt_; }
  const HeapString& CurrentHost() const { return currentHost_; }
  Vs5Link& Link() { return *link_; }

  // What the worker may sleep on until its next update: the socket's
  // descriptor when the connection is up and every byte has been read (new
  // bytes are worth waking for); kNoWait when bytes are ready to be taken
  // now; kTimedWait when nothing but time can move the state machine on.
  static constexpr int kNoWait = -2;
  static constexpr int kTimedWait = -1;
  int WaitDescriptor();
  // How long, in ms from `nowMs`, the worker may sleep before only time moves
  // the state machine on (the next connection attempt, the idle close, a
  // connection or a partial reply still settling); -1 when nothing is due
  // but what a post or the socket brings.
  int64_t SleepLimitMs(int64_t nowMs);
  int64_t Now() const { return clock_(); }

  // The handshake a client of this build sends: 15, length, build, 1, the
  // zero-terminated token, the language id.
  static std::vector<uint8_t> MakeHandshake(const char* token, uint8_t language);

 private:
  void ResetLink();
  void RunProtocol(int64_t now);
  void PostStatus(int32_t attempt, int32_t code);
  int64_t RetrySpacingMs() const;

  Vs5Clock clock_;
  StatusSink status_;
  ResetHook resetHook_;
  std::unique_ptr<Vs5Link> link_;
  std::shared_ptr<Socket> socket_;
  HeapString primary_;
  HeapString secondary_;
  HeapString currentHost_;
  std::vector<uint8_t> handshake_;
  uint16_t replyWords_ = kVs5ReplyWords;
  int32_t state_ = 0;          // 0 send handshake, 1 status byte, 2 reply words, 3 link up
  bool wanted_ = false;
  bool attemptPending_ = false;
  int64_t lastAttempt_ = 0;
  int32_t attempt_ = 0;
  uint8_t hostToggle_ = 0;     // 0 primary, 1 secondary
  int32_t silentCloses_ = 0;   // server closes in a row under requests with nothing answered
};

}  // namespace hlx
