// Vs5GroupRequests and GroupRequest: the main-thread side of the update link.
//
// Missing groups become pooled GroupRequest records, filed under their
// archive (one map per archive) and their priority level (one set per level).
// Once per game tick PumpVs5 posts the start-up command once, asks for the
// master index until a verified one is held (and for its HTTP copy when an
// HTTP base is configured), and posts waiting group requests to the update
// worker, most urgent level first, while fewer than 500 of their urgency are
// in flight. The worker's messages come back through OnWorkerMessage: the
// master index is verified against the configured key (a failed one is
// discarded and asked for again), tables and groups go to the answer sink
// (the cache manager), and a request the worker could not send is posted
// again on the next tick.
//
// Ownership: the object owns the request records (pool slots of a FixedPool
// of 768, heap beyond), the current and HTTP master indexes and the stored
// start-up command; it shares the worker. The sink must outlive it.
//
// Threads: RequestGroupFromNetwork may be called from any thread (asset
// workers ask for groups); the archive maps and level sets therefore each
// have a mutex, taken archive first, then level, one level at a time. Every
// other operation, the posted counts and the master indexes belong to the
// main thread. The sink is called on the main thread with no lock held.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "cache/Vs5Connection.h"
#include "cache/Vs5MasterIndex.h"
#include "cache/Vs5Protocol.h"
#include "core/text/String.h"

namespace hlx {

class Vs5Worker;

inline constexpr int32_t kVs5PriorityLevels = 4;
inline constexpr int32_t kVs5InFlightLimit = 500;   // posted and unanswered, per urgency
inline constexpr int32_t kVs5FiledLimit = 1500;     // filed, per urgency
inline constexpr int32_t kGroupRequestPoolSlots = 768;

struct GroupRequest {
  int32_t command = kVs5CmdGroup;
  int32_t archive = -1;
  int32_t group = -1;
  int32_t fileCount = 0;
  int32_t kind = 0;
  bool http = false;
  bool urgent = false;
  bool posted = false;
  uint8_t storeMode = 1;
  int32_t crc = -1;
  int32_t version = -1;
  int32_t priority = 0;         // level value, 0 most urgent
  std::vector<uint8_t> digest;  // 64 bytes or empty
};

// What the update link tells its owner (the cache manager), on the main thread.
class Vs5AnswerSink {
 public:
  virtual ~Vs5AnswerSink() = default;
  virtual void OnMasterIndex(const MasterIndex& index) = 0;
  virtual void OnHttpValidated(int32_t archive, bool validated) = 0;
  virtual void OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) = 0;
  virtual void OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent,
                                 const Vs5Buffer& storeCopy, const Vs5Buffer& decoded) = 0;
  virtual void OnStatus(int32_t attempt, int32_t code) = 0;
  // A failure the client found itself (kUpdateFailure... codes), once per run.
  virtual void OnFailure(int32_t code) = 0;
};

class Vs5GroupRequests {
 public:
  Vs5GroupRequests(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key, Vs5AnswerSink& sink);
  ~Vs5GroupRequests();
  Vs5GroupRequests(const Vs5GroupRequests&) = delete;
  Vs5GroupRequests& operator=(const Vs5GroupRequests&) = delete;

  // Command 2: hosts as "host:port", the HTTP base (may be empty), the game
  // id, the handshake bytes and the reply word count.
  static Vs5Buffer MakeConfigure(const char* primary, const char* httpBase, const char* secondary, uint8_t gameId,
                                 const std::vector<uint8_t>& handshake, uint16_t replyWords);
  // The start-up command, posted by the next PumpVs5.
  void SetStartupCommand(Vs5Buffer command, bool httpBaseConfigured);

  // Asks for the master index from the next tick on, until a verified one is held.
  void RequestMasterIndex() { masterWanted_ = true; }
  // A master index that arrives and does not verify, and an HTTP copy that
  // fails, are asked for again only after a spacing that doubles from
  // kFirstRetryMs to kMaxRetryMs with each failure in a row; the first
  // failure of a run is printed once and reported to the sink's OnFailure
  // (kUpdateFailureMasterIndex or kUpdateFailureHttpMasterIndex).
  // An answer that is empty because the link was down is not such a
  // failure: the connection paces its own attempts.
  static constexpr int64_t kFirstRetryMs = 1000;
  static constexpr int64_t kMaxRetryMs = 60000;
  // Steady milliseconds; tests may replace it before the first tick.
  void SetClock(Vs5Clock clock) { clock_ = std::move(clock); }
  // Command 20 for an archive's index, with its master index entry's values.
  void RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest);
  // Files a group request (any thread); ignored while it would duplicate a
  // posted one or exceed the limits.
  void RequestGroupFromNetwork(const GroupRequest& fetch);

  // Once per game tick, main thread.
  void PumpVs5();
  // Every message of the worker, main thread.
  void OnWorkerMessage(Vs5Buffer& message);

  // Figures.
  const MasterIndex* CurrentMasterIndex() const { return master_ ? master_.get() : nullptr; }
  bool HttpValidated(int32_t archive) const;
  int32_t PostedCount(bool urgent) const { return posted_[urgent ? 1 : 0]; }
  int32_t FiledCount(bool urgent) const { return filed_[urgent ? 1 : 0].load(); }
  size_t FiledInArchive(int32_t archive);
  // -1 when not filed, else whether it is posted.
  int32_t RequestState(int32_t archive, int32_t group, bool* urgent = nullptr, int32_t* priority = nullptr);
  int32_t LastAttempt() const { return lastAttempt_; }
  int32_t LastStatusCode() const { return lastCode_; }
  bool Active() const { return active_; }

 private:
  using Request = SharedRef<GroupRequest>;
  struct ByAddress {
    bool operator()(const Request& a, const Request& b) const { return a.get() < b.get(); }
  };

  struct RetryState {
    int64_t nextMs = 0;    // no new request before this
    int64_t delayMs = 0;   // 0 before the first failure in a row
    bool reported = false; // the run's first failure was reported
  };
  // Records a failure; true for the first of the run.
  bool NoteFailure(RetryState& state);
  bool BackingOff(const RetryState& state) const { return state.delayMs != 0 && clock_() < state.nextMs; }
  void OnMasterIndexMessage(ByteBuffer& message, bool http);
  void OnGroupMessage(ByteBuffer& message);
  void Forget(int32_t archive, int32_t group, bool urgent, bool repost);
  static bool ValidArchive(int32_t archive) { return archive >= 0 && archive < kVs5ArchiveSlots; }

  std::shared_ptr<Vs5Worker> worker_;
  Vs5PublicKey key_;
  Vs5AnswerSink& sink_;

  std::array<std::mutex, kVs5ArchiveSlots> archiveMutex_;
  std::array<std::map<int32_t, Request>, kVs5ArchiveSlots> archives_;   // each under its archiveMutex_
  std::array<std::mutex, kVs5PriorityLevels> levelMutex_;
  std::array<std::set<Request, ByAddress>, kVs5PriorityLevels> levels_; // each under its levelMutex_
  std::array<std::atomic<int32_t>, 2> filed_{};  // [normal, urgent]

  // Main thread only.
  std::array<int32_t, 2> posted_{};        // in flight, [normal, urgent]
  std::array<uint64_t, 2> postedTotal_{};
  Vs5Buffer startup_;
  bool httpBase_ = false;
  bool masterWanted_ = false;
  bool masterRequested_ = false;
  bool httpMasterRequested_ = false;
  std::unique_ptr<MasterIndex> master_;
  std::unique_ptr<MasterIndex> httpMaster_;
  Vs5Clock clock_ = Vs5SteadyMs;
  RetryState masterRetry_;
  RetryState httpMasterRetry_;
  std::array<std::atomic<bool>, kVs5ArchiveSlots> httpValidated_{};  // read by any thread that files requests
  int32_t lastAttempt_ = 0;
  int32_t lastCode_ = 0;
  bool active_ = false;
};

}  // namespace hlx
