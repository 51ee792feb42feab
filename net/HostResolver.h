// HostResolver: resolves the host names of the world list to addresses on a
// small pool of threads around getaddrinfo, so the main thread never waits
// for a name lookup.
//
// The main thread asks with Lookup: a known, resolved name answers its
// addresses; an unknown one is recorded and handed to a resolver thread
// (woken, or started when fewer than 8 run and none is idle). A record goes
// inserted → taken (resolving) → resolved, with addresses or failed; records
// are never removed or resolved again while the resolver lives.
//
// Owned through a shared reference by the world list. Its threads are
// joined: Stop (and the destructor) sets stopping, wakes them and joins
// every one, so none outlives the resolver or runs into the exit handlers.
// Threads: up to 8 "Host Resolver %d" threads; the records mutex guards the
// records and is never held during resolution; Lookup and Stop are called
// from the owner's thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/IpAddress.h"

namespace hlx {

struct HostRecord {
  std::string key;  // a host name, optionally ':' and a decimal port
  bool taken = false;
  bool resolved = false;
  bool failed = false;
  std::vector<IpAddress> addresses;
  std::vector<uint16_t> ports;  // of each address, host order
};

class HostResolver {
 public:
  static constexpr int32_t kMaxThreads = 8;
  static constexpr int32_t kIdleWaitSeconds = 5;

  static std::shared_ptr<HostResolver> Create();
  ~HostResolver();
  HostResolver(const HostResolver&) = delete;
  HostResolver& operator=(const HostResolver&) = delete;

  // A resolved record: true and out filled (it may be failed). Otherwise the
  // key is recorded (once) and a thread resolves it; false.
  bool Lookup(const std::string& key, HostRecord& out);
  void Stop();
  int32_t Running() const { return running.load(); }

  // Resolves one key as a thread does: false when the port part is not
  // within 1 to 65535 or nothing usable came back.
  static bool Resolve(const std::string& key, std::vector<IpAddress>& addresses, std::vector<uint16_t>& ports);

 private:
  HostResolver();
  void StartThread();  // the records mutex is not held
  static void ThreadMain(int32_t slot, HostResolver* self);
  void ResolveNext();

  struct Slot {
    bool inUse = false;
    int32_t index = -1;
    std::thread thread;
  };

  Slot slots[kMaxThreads];  // guarded by slotsMutex
  std::mutex slotsMutex;
  std::atomic<bool> stopping{false};
  std::atomic<int32_t> running{0};
  std::atomic<int32_t> idle{0};
  std::mutex recordsMutex;  // guards records
  std::vector<HostRecord> records;  // sorted by key
  std::condition_variable wake;     // with recordsMutex
};

}  // namespace hlx
