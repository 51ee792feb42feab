// PingService: round-trip times to server addresses, measured with ICMP echo
// on threads of its own and kept in a sorted table the main thread reads
// without waiting for a measurement.
//
// A service is owned through a shared reference. Its threads are joined: Stop
// (and the destructor) ends and joins every one, so none outlives the service
// or runs into the process exit handlers. The process-wide instance (Global)
// is created on first use under the global ping mutex; sockets register their
// peers with it and read their peers' times from it; StopGlobal ends it, and
// the client calls it on its way out. The measuring function is given at
// creation: ICMP echo for the client (it needs the raw-socket privilege;
// without it every measurement reads as failed), a fixed answer in tests.
//
// Threads: up to 16 "Ping %d" threads; Stop is never called from one of them. Lock order, outermost first: the
// global ping mutex, a thread's wait mutex, the requests mutex, the results
// mutex. No lock is held while measuring; running and idle are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/IpAddress.h"

namespace hlx {

class Connection;

struct PingResult {
  IpAddress address;
  bool taken = false;   // picked for measuring since the last re-arm
  bool valid = false;   // a measurement has finished
  bool failed = false;  // the last measurement had no answer
  int32_t milliseconds = -1;
};

class PingService : public std::enable_shared_from_this<PingService> {
 public:
  static constexpr int32_t kMaxThreads = 16;
  static constexpr int32_t kDefaultTimeoutMs = 1000;
  using MeasureFunction = std::function<int32_t(const IpAddress& address, int32_t timeoutMs)>;

  // No thread starts here. Without a measuring function, IPv4 addresses are
  // measured with Ping and IPv6 addresses give -1.
  static std::shared_ptr<PingService> Create(int32_t timeoutMs, MeasureFunction measure = nullptr);
  // The process-wide instance, created on first use; it answers the sockets'
  // peer queries.
  static std::shared_ptr<PingService> Global();
  // Detaches the sockets' queries from the process-wide instance, then stops
  // it and joins its threads. A later Global creates a new one.
  static void StopGlobal();

  ~PingService();
  PingService(const PingService&) = delete;
  PingService& operator=(const PingService&) = delete;

  // A measured result: true and out filled. Otherwise the address is
  // requested and the answer is false.
  bool Lookup(const IpAddress& address, PingResult& out);
  // Queues the address unless it is queued or in the table already, then
  // wakes an idle thread or starts one.
  void Request(const IpAddress& address);
  // n attempts to start a thread (below 16 running, none idle, not stopping).
  void StartThreads(int32_t n);
  // Under the results mutex: when every entry is taken and valid (or the
  // table is empty and allowEmpty), clears every taken flag and starts
  // threads for that many entries; answers whether it re-armed.
  bool Rearm(bool allowEmpty);
  // Starts pings for count entries.
  void Restart(int32_t count) { StartThreads(count); }
  // Under the results mutex: every entry is taken and valid (true when empty).
  bool AllComplete();
  // The measured time to the connection's server, -1 when unknown or failed.
  int32_t GetTime(Connection& connection);
  std::vector<PingResult> Results();

  // Ends the threads and joins them: a thread measuring finishes its
  // measurement (bounded by the time-out) first. No thread starts afterwards.
  void Stop();
  int32_t Running() const { return running.load(); }

  // One ICMP echo to an IPv4 address: whole milliseconds, or -1 on failure,
  // time-out or missing privilege.
  static int32_t Ping(const IpAddress& address, int32_t timeoutMs);

 private:
  PingService(int32_t timeoutMs, MeasureFunction measure);
  static void ThreadMain(int32_t slot, PingService* self);
  PingResult& FindOrInsert(const IpAddress& address);  // results mutex held

  struct Slot {
    bool inUse = false;
    int32_t index = -1;
    std::thread thread;  // joined by the next start in this slot or by Stop
  };

  Slot slots[kMaxThreads];
  std::atomic<int32_t> running{0};
  std::atomic<int32_t> idle{0};
  std::mutex waitMutex;  // guards the wait of idle threads and slots
  std::condition_variable wake;
  std::mutex resultsMutex;  // guards results
  std::vector<PingResult> results;  // sorted by address
  std::mutex requestsMutex;  // guards requests
  std::deque<IpAddress> requests;
  std::atomic<bool> stopping{false};
  int32_t timeout;
  MeasureFunction measure;
};

}  // namespace hlx
