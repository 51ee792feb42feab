/*
 * Turns keys into address lists on worker threads that share one vector of records sorted by key.
 * Lookup inserts a missing record and wakes or starts a thread; ResolveNext claims the first
 * record not yet taken, resolves it with recordsMutex released and stores the result, which a
 * later Lookup copies out. The thread slots have a mutex of their own, and the counters running
 * and idle decide whether another thread is started.
 */
#include "net/HostResolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/threads/ThreadIdentity.h"

namespace hlx {

namespace {

// Gives the first record whose key is not less than the wanted one. That is also the insertion
// point that keeps the vector sorted, so callers must check for the end and compare the key before
// using it as a match.
auto FindKey(std::vector<HostRecord>& records, const std::string& key) {
  return std::lower_bound(records.begin(), records.end(), key,
                          [](const HostRecord& r, const std::string& k) { return r.key < k; });
}

}  // namespace

std::shared_ptr<HostResolver> HostResolver::Create() { return std::shared_ptr<HostResolver>(new HostResolver()); }

HostResolver::HostResolver() { records.reserve(16); }

HostResolver::~HostResolver() { Stop(); }

void HostResolver::Stop() {
  {
    std::lock_guard<std::mutex> lock(recordsMutex);
    // Set under the mutex so that a thread cannot see stopping still false and then miss the
    // notification before it begins to wait.
    stopping = true;
  }
  wake.notify_all();
  // Joined without the slots mutex: an ending thread takes it to free its slot.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(slotsMutex);
    for (Slot& slot : slots) {
      if (slot.thread.joinable()) threads.push_back(std::move(slot.thread));
    }
  }
  for (std::thread& thread : threads) thread.join();
}

bool HostResolver::Lookup(const std::string& key, HostRecord& out) {
  {
    std::lock_guard<std::mutex> lock(recordsMutex);
    auto it = FindKey(records, key);
    if (it != records.end() && it->key == key) {
      if (it->resolved) {
        out = *it;
        return true;
      }
    } else {
      HostRecord record;
      record.key = key;
      records.insert(it, std::move(record));
      wake.notify_one();
    }
  }
  if (running.load() < kMaxThreads && idle.load() == 0 && !stopping) StartThread();
  return false;
}

void HostResolver::StartThread() {
  std::lock_guard<std::mutex> lock(slotsMutex);
  if (stopping) return;
  for (int32_t i = 0; i < kMaxThreads; ++i) {
    if (slots[i].inUse) continue;
    // A slot whose thread ended its loop is joined before it is used again.
    if (slots[i].thread.joinable()) slots[i].thread.join();
    slots[i].inUse = true;
    slots[i].index = i;
    ++running;
    ++idle;  // counts as idle until it runs, so one call starts one thread
    slots[i].thread = std::thread(&HostResolver::ThreadMain, i, this);
    return;
  }
}

void HostResolver::ThreadMain(int32_t slot, HostResolver* self) {
  char name[32];
  std::snprintf(name, sizeof name, "Host Resolver %d", slot);
  SetCurrentThreadName(name);
  // Takes back the idle count StartThread added on this thread's behalf.
  --self->idle;
  while (!self->stopping) self->ResolveNext();
  {
    std::lock_guard<std::mutex> lock(self->slotsMutex);
    self->slots[slot].inUse = false;
  }
  --self->running;
}

void HostResolver::ResolveNext() {
  std::string key;
  {
    std::unique_lock<std::mutex> lock(recordsMutex);
    for (;;) {
      if (stopping) return;
      auto it = std::find_if(records.begin(), records.end(), [](const HostRecord& r) { return !r.taken; });
      if (it != records.end()) {
        // Claimed under the lock, so no two threads pick the same record.
        it->taken = true;
        key = it->key;
        break;
      }
      ++idle;
      // Waiting releases the lock. A notification, a timeout or a spurious wake all lead back to
      // the same scan, so none of them is mistaken for work.
      wake.wait_for(lock, std::chrono::seconds(kIdleWaitSeconds));
      --idle;
    }
  }
  std::vector<IpAddress> addresses;
  std::vector<uint16_t> ports;
  const bool ok = Resolve(key, addresses, ports);
  std::lock_guard<std::mutex> lock(recordsMutex);
  // Searched again by key because a Lookup during the resolution may have inserted records and
  // moved this one.
  auto it = FindKey(records, key);
  if (it == records.end() || it->key != key) {
    HostRecord record;
    record.key = key;
    record.taken = true;
    it = records.insert(it, std::move(record));
  }
  it->addresses = std::move(addresses);
  it->ports = std::move(ports);
  it->resolved = true;
  it->failed = !ok;
}

bool HostResolver::Resolve(const std::string& key, std::vector<IpAddress>& addresses, std::vector<uint16_t>& ports) {
  addresses.clear();
  ports.clear();
  const size_t colon = key.find(':');
  const std::string host = key.substr(0, std::min<size_t>(colon, 511));
  std::string port;
  if (colon != std::string::npos) {
    port = key.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // The whole port text must be a number in range: "80x" stops at the x and fails, as do an
    // empty port after the colon and "0".
    if (port.empty() || *end != '\0' || value < 1 || value > 65535) return false;
  }
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), port.empty() ? nullptr : port.c_str(), nullptr, &list) != 0) return false;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      addresses.push_back(IpAddress::FromSocketAddress(a->ai_addr));
      ports.push_back(ntohs(in->sin_port));
    } else if (a->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
      addresses.push_back(IpAddress::FromSocketAddress(a->ai_addr));
      ports.push_back(ntohs(in6->sin6_port));
    }
  }
  freeaddrinfo(list);
  return !addresses.empty();
}

}  // namespace hlx
