// Vs5Worker: the "Vs5WorkerThread" worker that talks to the update servers.
//
// The main thread posts small command buffers (configure, master index,
// reference table, group, master index over HTTP); the worker runs the
// connection of Vs5Connection (and the HTTP side of Vs5HttpClient), checks
// every container against the CRC-32 and Whirlpool digest its requester
// expects, decodes it, and answers each command with exactly one message
// buffer, delivered on the main thread in posting order. A command that
// needs the link while it is down asks for the connection; a master index or
// group command is answered at once as not sent (its requester asks again),
// while an archive's index waits for the handshake and then goes out, so
// that a closed idle connection never turns into a reported failure.
//
// Ownership: the worker owns its connection and its HTTP client; command buffers are shared references handed over by Post,
// message buffers are handed to the delivery callable. The worker is held
// by shared references (its owner's and the registry's).
//
// Between updates the worker sleeps on its socket and on a wake-up
// descriptor that every post and the stop request signal, until the
// connection's next deadline (a retry, the idle close) or at most
// kMaxSleepMs, so bytes are taken as they arrive and commands at once, and an
// idle worker costs no processor time. States that settle by themselves (a
// connection being opened, HTTP transfers) are stepped every kUpdateIntervalMs.
//
// Threads: OnCommand, Update and every completion callback run on the worker
// thread only, so its fields take no lock. The command list and the
// main-thread message queue belong to WorkerThread and WorkerRegistry, each
// under its own mutex. The few figures other threads read are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cache/Vs5Connection.h"
#include "cache/Vs5Protocol.h"
#include "core/threads/WorkerThread.h"

namespace hlx {

class Vs5HttpClient;

class Vs5Worker : public WorkerThread {
 public:
  static constexpr const char* kRoleName = "Vs5WorkerThread";
  static constexpr int32_t kUpdateIntervalMs = 5;
  static constexpr int32_t kMaxSleepMs = 250;  // the longest sleep, whatever the deadlines say
  static constexpr int32_t kHttpCapacity = 20;
  static constexpr uint64_t kBlockPoolBlockBytes = 16256;
  static constexpr uint64_t kBlockPoolBlocks = 4;
  // Message 30's bytes before its store copy: id, archive, group, urgent,
  // status and the copy's length.
  static constexpr uint32_t kGroupMessageHeader = 12;

  using Delivery = std::function<void(Vs5Buffer& message)>;

  explicit Vs5Worker(Vs5Clock clock = Vs5SteadyMs);
  ~Vs5Worker() override;

  // Before the worker starts.
  void SetDelivery(Delivery delivery) { delivery_ = std::move(delivery); }

  // Any thread: queue a command buffer for the worker.
  void Post(Vs5Buffer command);
  // Any thread: ask for the connection to be opened.
  void RequestConnection();

  // Figures for the main thread (download rate, overlays, tests).
  bool HoldsSocket() const { return holdsSocket_.load(); }
  uint64_t VerifiedGroupBytes() const { return verifiedGroupBytes_.load(); }
  uint64_t VerifiedIndexBytes() const { return verifiedIndexBytes_.load(); }
  uint64_t UpdateCount() const { return updates_.load(); }  // passes of Update so far

  // WorkerThread.
  void Tick(uint64_t nowNs, float elapsedSeconds) override;
  void HandleMessage(WorkerMessage* message) override;
  void HandleOnMainThread(WorkerMessage* message) override;
  void OnStopRequested() override;

  // Worker thread (public for tests that drive the worker on their thread).
  void OnCommand(ByteBuffer& command);
  // One step of the connection, the link and the HTTP client; never blocks.
  void Update();
  // Sleeps until bytes arrive on the update socket, a command is posted or
  // the connection's next deadline, whichever comes first; returns at once
  // when a command is waiting or bytes are ready to be taken.
  void WaitForWork();
  Vs5Connection& Connection() { return connection_; }

 private:
  void PostToMain(Vs5Buffer message);
  void PostStatus(int32_t attempt, int32_t code);
  void PostIndexFailure(int32_t archive, uint8_t status);
  void PostGroupFailure(int32_t archive, int32_t group, bool urgent, uint8_t status);
  void PostMasterIndex(uint8_t message, const uint8_t* data, uint64_t length);
  // knownCrc: the CRC-32 of the checked bytes when the link summed it on
  // the way in (socket path); null to compute it here (HTTP path).
  void OnIndexResponse(int32_t archive, Vs5Buffer& container, ByteBuffer& body, const int32_t* knownCrc);
  void OnGroupResponse(int32_t archive, int32_t group, Vs5Buffer& container, ByteBuffer& body, bool urgent,
                       const int32_t* knownCrc);
  void OnDropped(int32_t archive, int32_t group, ByteBuffer& body, bool urgent);
  // Files an archive's index request on the link (which is up).
  void EnqueueIndex(int32_t archive, ByteBuffer body);
  void ResetHttp();
  void Wake();

  // An index asked for while the link is down waits here (one per
  // archive) until the next handshake, then goes to the link.
  struct WaitingIndex {
    int32_t archive;
    ByteBuffer body;
  };

  Delivery delivery_;
  Vs5Connection connection_;
  std::vector<WaitingIndex> waitingIndexes_;
  std::unique_ptr<Vs5HttpClient> http_;
  HeapString httpBase_;
  uint8_t gameId_ = 0;          // kept; nothing in the client reads it
  bool blockPoolAdded_ = false;
  std::atomic<bool> connectRequest_{false};
  std::atomic<int32_t> pendingCommands_{0};  // posted, not yet handled
  int wakeFd_ = -1;                          // eventfd: a post wakes the wait
  std::atomic<bool> holdsSocket_{false};
  std::atomic<uint64_t> verifiedIndexBytes_{0};
  std::atomic<uint64_t> verifiedGroupBytes_{0};
  std::atomic<uint64_t> updates_{0};
};

}  // namespace hlx
