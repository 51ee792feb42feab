/*
 * Measures round-trip times on worker threads and serves them from a sorted table. Lookup answers
 * from the table and, on a miss, passes the address to Request, which queues it and wakes an idle
 * thread or starts one. ThreadMain takes queued addresses before untaken table entries, measures
 * with no lock held and writes the result back for a later Lookup. Rearm clears the taken flags so
 * that the same entries are measured again. Stop raises a flag, wakes the waiters and joins the
 * threads held in the slots.
 */
#include "net/PingService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/threads/ThreadIdentity.h"
#include "net/Connection.h"
#include "net/PeerPing.h"
#include "net/Socket.h"

namespace hlx {

namespace {

// std::clock counts the processor time of the whole process, not wall time, so a mostly sleeping
// process takes far longer than five seconds to reach this limit.
constexpr std::clock_t kIdleProcessorTicks = 5000000;  // 5 s of processor time
constexpr size_t kEchoBytes = 64;
constexpr size_t kReplyBytes = 192;

std::mutex gSlotsMutex;  // guards the slot tables of every service (innermost lock)
// Pings running at once share the process id as identifier, so the sequence number is what tells
// their replies apart.
std::atomic<uint16_t> gSequence{0};

// The holder is allocated once and not freed, so no static destructor stops the service at process
// exit; StopGlobal empties it instead.
std::shared_ptr<PingService>& GlobalInstance() {  // guarded by PingGlobalMutex
  static auto* instance = new std::shared_ptr<PingService>;
  return *instance;
}

// The caller holds PingGlobalMutex; it is not recursive, so locking it here would deadlock Global.
// After StopGlobal the holder is empty and the next call builds a new service.
std::shared_ptr<PingService> GlobalLocked() {
  std::shared_ptr<PingService>& instance = GlobalInstance();
  if (!instance) instance = PingService::Create(PingService::kDefaultTimeoutMs);
  return instance;
}

// The sockets' peer queries; PingGlobalMutex is held by the caller.
int32_t AnswerPeerQuery(PeerPingQuery query, const IpAddress& peer) {
  // A plain lookup must not bring a service to life, so it takes the holder as it is. The copied
  // reference keeps the service alive during the call.
  std::shared_ptr<PingService> service =
      query == PeerPingQuery::Lookup ? GlobalInstance() : GlobalLocked();
  if (!service) return -1;
  PingResult result;
  // A miss queues the address inside Lookup, so once a service exists even a plain Lookup query
  // leads to a measurement.
  if (!service->Lookup(peer, result)) return -1;
  return result.failed ? -1 : result.milliseconds;
}

// Ones' complement sum over 16-bit pairs; an odd last byte would be left out. The second fold
// takes in the carry of the first: 0x1FFFF folds to 0x10000, then to 1, and the result is 0xFFFE.
uint16_t Checksum(const uint8_t* bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i] | (bytes[i + 1] << 8));
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

PingService::PingService(int32_t timeoutMs, MeasureFunction measureFunction)
    : timeout(timeoutMs), measure(std::move(measureFunction)) {
  // With a default in place ThreadMain can call measure without testing it; the -1 given for other
  // families is recorded as a failed result.
  if (!measure) {
    measure = [](const IpAddress& address, int32_t ms) {
      return address.family == IpAddress::kIpv4 ? Ping(address, ms) : -1;
    };
  }
}

std::shared_ptr<PingService> PingService::Create(int32_t timeoutMs, MeasureFunction measureFunction) {
  return std::shared_ptr<PingService>(new PingService(timeoutMs, std::move(measureFunction)));
}

std::shared_ptr<PingService> PingService::Global() {
  std::shared_ptr<PingService> service;
  {
    std::lock_guard<std::mutex> lock(PingGlobalMutex());
    service = GlobalLocked();
  }
  // SetPeerPingFunction locks PingGlobalMutex itself, so the block above must have released it
  // first.
  SetPeerPingFunction(&AnswerPeerQuery);
  return service;
}

void PingService::StopGlobal() {
  std::shared_ptr<PingService> service;
  {
    std::lock_guard<std::mutex> lock(PingGlobalMutex());
    service = std::move(GlobalInstance());
  }
  SetPeerPingFunction(nullptr);
  // Joining can last as long as a running measurement, so it happens after the global mutex is
  // released and sockets are not held up by it.
  if (service) service->Stop();
}

PingService::~PingService() { Stop(); }

void PingService::Stop() {
  stopping = true;
  {
    // A worker holds waitMutex from its test of stopping until it waits. Notifying under the same
    // mutex therefore cannot fall between the two and leave that worker asleep.
    std::lock_guard<std::mutex> lock(waitMutex);
    wake.notify_all();
  }
  std::thread ended[kMaxThreads];
  {
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    // The threads are moved out and joined after the lock is released, because an ending thread
    // needs gSlotsMutex to give back its slot. A second Stop finds nothing joinable.
    for (int32_t i = 0; i < kMaxThreads; ++i) ended[i] = std::move(slots[i].thread);
  }
  for (std::thread& thread : ended) {
    if (thread.joinable()) thread.join();
  }
}

bool PingService::Lookup(const IpAddress& address, PingResult& out) {
  if (stopping) return false;
  {
    std::lock_guard<std::mutex> lock(resultsMutex);
    auto it = std::lower_bound(results.begin(), results.end(), address,
                               [](const PingResult& r, const IpAddress& a) { return r.address < a; });
    if (it != results.end() && it->address == address && it->valid) {
      out = *it;
      // While a failed entry is measured again its milliseconds is 0 but failed still stands, so
      // the caller gets -1.
      if (out.failed) out.milliseconds = -1;
      return true;
    }
  }
  Request(address);
  return false;
}

void PingService::Request(const IpAddress& address) {
  {
    // The requests mutex stays held while the table is searched. ThreadMain moves an address from
    // queue to table under the same mutex, so an address on its way is found in one of the two and
    // not queued twice.
    std::lock_guard<std::mutex> requestsLock(requestsMutex);
    if (std::find(requests.begin(), requests.end(), address) != requests.end()) return;
    {
      std::lock_guard<std::mutex> resultsLock(resultsMutex);
      for (const PingResult& result : results) {
        if (result.address == address) return;
      }
    }
    requests.push_back(address);
  }
  if (idle.load() > 0) {
    // Workers look at the queue and begin their wait under waitMutex, so taking it here keeps the
    // notification from being lost in between.
    std::lock_guard<std::mutex> lock(waitMutex);
    wake.notify_one();
  } else {
    StartThreads(1);
  }
}

void PingService::StartThreads(int32_t n) {
  for (int32_t attempt = 0; attempt < n; ++attempt) {
    // A thread just started counts as idle, so with n = 3 the second attempt usually returns here
    // unless the first thread is already running.
    if (running.load() >= kMaxThreads || idle.load() > 0 || stopping) return;
    int32_t slot = -1;
    std::thread finished;  // the slot's previous thread, which has ended its loop
    {
      std::lock_guard<std::mutex> lock(gSlotsMutex);
      for (int32_t i = 0; i < kMaxThreads; ++i) {
        if (!slots[i].inUse) {
          slot = i;
          // Marking the slot under the lock reserves it, so that a concurrent start picks another
          // one.
          slots[i].inUse = true;
          slots[i].index = i;
          finished = std::move(slots[i].thread);
          break;
        }
      }
    }
    if (slot < 0) return;
    // Assigning to a std::thread that is still joinable ends the program, so the slot's old thread
    // is joined before the new one is stored.
    if (finished.joinable()) finished.join();
    // Both counters rise before the thread exists; its own decrement of idle then cannot take the
    // count below zero.
    ++running;
    ++idle;  // counts as idle until it runs
    std::thread started(&PingService::ThreadMain, slot, this);
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    slots[slot].thread = std::move(started);
  }
}

bool PingService::Rearm(bool allowEmpty) {
  int32_t count = 0;
  {
    std::lock_guard<std::mutex> lock(resultsMutex);
    if (results.empty() && !allowEmpty) return false;
    // All entries are checked before any flag changes, so a refused re-arm leaves the table as it
    // was.
    for (const PingResult& result : results) {
      if (!result.taken || !result.valid) return false;
    }
    for (PingResult& result : results) result.taken = false;
    count = static_cast<int32_t>(results.size());
  }
  // Threads waiting for work would otherwise sleep through the re-arm: only
  // a new request wakes them, and StartThreads starts none while one is idle.
  if (count > 0 && idle.load() > 0) {
    std::lock_guard<std::mutex> lock(waitMutex);
    wake.notify_all();
  }
  Restart(count);
  return true;
}

bool PingService::AllComplete() {
  std::lock_guard<std::mutex> lock(resultsMutex);
  for (const PingResult& result : results) {
    if (!result.taken || !result.valid) return false;
  }
  return true;
}

int32_t PingService::GetTime(Connection& connection) {
  const std::shared_ptr<Socket>& socket = connection.GetSocket();
  if (!socket || !socket->Handle().connected) return -1;
  PingResult result;
  // A miss queues the peer, so a later call can find the time.
  return Lookup(socket->Handle().peer, result) ? result.milliseconds : -1;
}

std::vector<PingResult> PingService::Results() {
  std::lock_guard<std::mutex> lock(resultsMutex);
  return results;
}

// Inserting at the lower bound keeps the table sorted for the binary searches. A later insertion
// may move the elements, so the reference holds only while the results mutex is held; ThreadMain
// searches anew after each unlock.
PingResult& PingService::FindOrInsert(const IpAddress& address) {
  auto it = std::lower_bound(results.begin(), results.end(), address,
                             [](const PingResult& r, const IpAddress& a) { return r.address < a; });
  if (it == results.end() || it->address != address) {
    PingResult fresh;
    fresh.address = address;
    it = results.insert(it, fresh);
  }
  return *it;
}

void PingService::ThreadMain(int32_t slot, PingService* self) {
  char name[16];
  std::snprintf(name, sizeof name, "Ping %d", slot);
  SetCurrentThreadName(name);
  --self->idle;
  std::clock_t lastWork = std::clock();
  // Held while looking for work and released only for waiting and measuring.
  std::unique_lock<std::mutex> waitLock(self->waitMutex);
  while (!self->stopping) {
    IpAddress job;
    bool haveJob = false;
    {
      std::lock_guard<std::mutex> lock(self->requestsMutex);
      if (!self->requests.empty()) {
        job = self->requests.front();
        self->requests.pop_front();
        haveJob = true;
        // The entry is made before the request lock is let go: a lookup in
        // between would otherwise find neither and ask for a second measure.
        std::lock_guard<std::mutex> resultsLock(self->resultsMutex);
        PingResult& result = self->FindOrInsert(job);
        result.milliseconds = 0;
        result.taken = true;
      }
    }
    if (!haveJob) {
      std::lock_guard<std::mutex> lock(self->resultsMutex);
      for (PingResult& result : self->results) {
        if (!result.taken) {
          result.taken = true;
          job = result.address;
          haveJob = true;
          break;
        }
      }
    }
    if (!haveJob) {
      // Tested only when a look finds no work, so a sleeping thread stays past the limit until
      // something wakes it.
      if (std::clock() - lastWork > kIdleProcessorTicks) break;
      ++self->idle;
      self->wake.wait(waitLock);
      --self->idle;
      continue;
    }
    waitLock.unlock();
    {
      std::lock_guard<std::mutex> lock(self->resultsMutex);
      PingResult& result = self->FindOrInsert(job);
      result.milliseconds = 0;
      result.taken = true;
    }
    const int32_t milliseconds = self->measure(job, self->timeout);
    lastWork = std::clock();
    {
      std::lock_guard<std::mutex> lock(self->resultsMutex);
      PingResult& result = self->FindOrInsert(job);
      result.valid = true;
      result.milliseconds = milliseconds;
      result.failed = milliseconds == -1;
    }
    waitLock.lock();
  }
  if (waitLock.owns_lock()) waitLock.unlock();
  {
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    // From here StartThreads may reuse the slot and join this thread, so only the running count is
    // touched afterwards.
    self->slots[slot].inUse = false;
  }
  --self->running;
}

int32_t PingService::Ping(const IpAddress& address, int32_t timeoutMs) {
  // Without the raw-socket privilege the kernel may still allow ICMP echo on
  // a datagram socket (net.ipv4.ping_group_range); its replies come without
  // the IP header and the kernel chooses the identifier and filters by it.
  int fd = ::socket(AF_INET, SOCK_RAW, 1);
  const bool datagram = fd < 0;
  if (datagram) fd = ::socket(AF_INET, SOCK_DGRAM, 1);
  if (fd < 0) return -1;
  // A raw reply begins with the IP header, taken as 20 bytes, which puts the sequence at
  // reply[26]; on a datagram socket it is at reply[6].
  const size_t header = datagram ? 0 : 20;
  uint8_t echo[kEchoBytes] = {};
  const uint16_t identifier = static_cast<uint16_t>(getpid());
  const uint16_t sequence = gSequence.fetch_add(1);  // wraps from 65535 to 0
  echo[0] = 8;  // echo request, code 0
  std::memcpy(echo + 4, &identifier, 2);
  std::memcpy(echo + 6, &sequence, 2);
  // Computed while the checksum field is still zero, as ICMP requires.
  const uint16_t sum = Checksum(echo, sizeof echo);
  std::memcpy(echo + 2, &sum, 2);
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  std::memcpy(&target.sin_addr, address.bytes, 4);
  const auto start = std::chrono::steady_clock::now();
  if (sendto(fd, echo, sizeof echo, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) {
    close(fd);
    return -1;
  }
  // poll, not select: a descriptor numbered above FD_SETSIZE is common in a
  // client with many files open, and an fd_set cannot hold it.
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Recomputed on each turn so that unrelated packets cannot stretch the time-out: one arriving
    // after 300 of 1000 ms leaves about 700.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable = {fd, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t reply[kReplyBytes];
    const ssize_t n = recvfrom(fd, reply, sizeof reply, 0, nullptr, nullptr);
    if (n < static_cast<ssize_t>(header + 8)) break;
    uint16_t replyIdentifier = 0;
    uint16_t replySequence = 0;
    std::memcpy(&replyIdentifier, reply + header + 4, 2);
    std::memcpy(&replySequence, reply + header + 6, 2);
    // A raw socket also sees ICMP traffic meant for others, including this process's other pings,
    // so whatever does not match is skipped and the wait goes on.
    if (reply[header] != 0 || replySequence != sequence || (!datagram && replyIdentifier != identifier)) continue;
    close(fd);
    // Truncated to whole milliseconds: a reply after 0.6 ms gives 0, which is a success, unlike
    // -1.
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
  }
  close(fd);
  return -1;
}

}  // namespace hlx
