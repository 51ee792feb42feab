/*
 * Runs asset jobs on one role thread while the threads exchange only small byte messages naming an
 * id. The objects themselves stay in two maps under that id: Pump fills them, HandleMessage looks
 * them up, and HandleOnMainThread empties them once Tick has replied. A request that gets no place
 * in the maps ends inside Pump.
 */
#include "assets/pool/AssetWorkerRole.h"

#include <memory>
#include <utility>

#include "assets/pool/AssetWorkerPool.h"
#include "core/buffer/ByteBuffer.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

constexpr uint64_t kStartMessageBytes = 4;  // id
constexpr uint64_t kReplyBytes = 5;         // flag, id

// A start message or a reply; the holder that travels with it owns it.
struct AssetRoleMessage : WorkerMessage {
  ByteBuffer bytes;
};

// A start message is the id alone; a reply puts the flag in front of it.
std::shared_ptr<AssetRoleMessage> MakeMessage(bool withFlag, uint8_t flag, int32_t id) {
  // Id 258 becomes the bytes 0 0 1 2, and with flag 1 it becomes 1 0 0 1 2. ReadMessage must be
  // given the same withFlag, or it reads the id one byte off.
  auto message = std::make_shared<AssetRoleMessage>();
  message->bytes.Resize(withFlag ? kReplyBytes : kStartMessageBytes);
  if (withFlag) message->bytes.WriteUInt8(flag);
  message->bytes.WriteUInt32(static_cast<uint32_t>(id));
  return message;
}

// False for a message too short to hold what it should.
bool ReadMessage(WorkerMessage* message, bool withFlag, uint8_t& flag, int32_t& id) {
  // The cast is unchecked, so a message that reaches this role must come from MakeMessage.
  ByteBuffer& bytes = static_cast<AssetRoleMessage*>(message)->bytes;
  bytes.SetPosition(0);
  flag = withFlag ? bytes.ReadUInt8() : 0;
  id = static_cast<int32_t>(bytes.ReadUInt32());
  return !bytes.Failed();
}

}  // namespace

AssetWorkerRole::~AssetWorkerRole() = default;

void AssetWorkerRole::EndWithoutResult(AssetRequest& request) {
  request.jobResult.Reset();
  request.Complete(kAssetErrorNoResult);
  request.result.Reset();
  // The state is stored last, with release order: a thread that reads it with acquire also sees
  // the cleared result.
  request.state.store(kAssetStateFinished, std::memory_order_release);
}

void AssetWorkerRole::Submit(const SharedRef<AssetRequest>& request) {
  if (!request) return;
  submitted_.push_back(request);
  // Counts waiting requests as well as those in flight; it drops once per request, in Pump when
  // refused or in HandleOnMainThread when answered.
  ++outstanding_;
  request->state.store(kAssetStateJobMade, std::memory_order_release);
}

size_t AssetWorkerRole::InFlight() {
  std::lock_guard<std::mutex> lock(mapLock_);
  return requests_.size();
}

void AssetWorkerRole::Pump() {
  if (!IsStarted()) return;
  while (!submitted_.empty()) {
    {
      std::lock_guard<std::mutex> lock(mapLock_);
      // A full flight leaves the front request queued for a later Pump. Entries are added and
      // removed on the main thread alone, so the size cannot grow between this check and the
      // insertion below, although the lock is released for CreateJob.
      if (requests_.size() >= kMaxInFlight) return;
    }
    SharedRef<AssetRequest> request = std::move(submitted_.front());
    submitted_.pop_front();
    SharedRef<AssetJob> job = request->CreateJob();
    const int32_t id = request->id;
    bool accepted = false;
    if (job) {
      std::lock_guard<std::mutex> lock(mapLock_);
      // An id already in flight keeps its entry.
      accepted = requests_.find(id) == requests_.end() && jobs_.find(id) == jobs_.end();
      if (accepted) {
        requests_.emplace(id, request);
        jobs_.emplace(id, std::move(job));
      }
    }
    if (!accepted) {
      // No job, or an id already in flight: no reply would ever reach this
      // request, so it ends now instead of waiting for ever.
      --outstanding_;
      EndWithoutResult(*request);
      continue;
    }
    // Posted only after both maps hold the id: the role thread could otherwise handle the message
    // first, find nothing and ignore it.
    std::shared_ptr<AssetRoleMessage> message = MakeMessage(false, 0, id);
    // Taken before the move, which leaves `message` empty.
    AssetRoleMessage* raw = message.get();
    PostMessage(std::move(message), raw);
  }
}

bool AssetWorkerRole::FindInFlight(int32_t id, SharedRef<AssetRequest>& request, SharedRef<AssetJob>& job) {
  std::lock_guard<std::mutex> lock(mapLock_);
  auto r = requests_.find(id);
  if (r == requests_.end()) return false;
  request = r->second;
  auto j = jobs_.find(id);
  if (j != jobs_.end()) job = j->second;
  return true;
}

void AssetWorkerRole::HandleMessage(WorkerMessage* message) {
  uint8_t flag;
  int32_t id;
  if (!ReadMessage(message, false, flag, id)) return;
  SharedRef<AssetRequest> request;
  SharedRef<AssetJob> job;
  if (!FindInFlight(id, request, job) || !job) return;
  // Tick runs on this same thread, so it cannot run the job before the input below is in place.
  runningJobs_[id] = job;
  AssetWorkerPool::PrepareJobInput(*job, *request);
}

void AssetWorkerRole::Tick(uint64_t nowNs, float elapsedSeconds) {
  for (auto entry = runningJobs_.begin(); entry != runningJobs_.end();) {
    AssetJob& job = *entry->second;
    const AssetStatus& answer = job.Run(this);
    uint8_t flag;
    if (IsDone(answer)) {
      flag = job.result ? kReplyResult : kReplyNoResult;
    } else if (IsFailed(answer)) {
      flag = kReplyNoResult;
    } else {
      ++entry;
      continue;
    }
    const int32_t id = entry->first;
    // The id and flag are copied out before this, as erasing ends the entry. The role thread gives
    // up its reference before the reply is posted, which leaves later releases to the main thread.
    entry = runningJobs_.erase(entry);
    std::shared_ptr<AssetRoleMessage> reply = MakeMessage(true, flag, id);
    AssetRoleMessage* raw = reply.get();
    PostToMainThread(std::move(reply), raw);
  }
}

void AssetWorkerRole::HandleOnMainThread(WorkerMessage* message) {
  uint8_t flag;
  int32_t id;
  if (!ReadMessage(message, true, flag, id)) return;
  SharedRef<AssetRequest> request;
  SharedRef<AssetJob> job;
  if (!FindInFlight(id, request, job)) return;
  --outstanding_;
  AssetRequest& r = *request;
  r.jobResult.Reset();
  if (flag == kReplyResult && job) {
    // The map entries stay until the end, so the id still counts as in flight while Finish runs.
    SharedRef<AssetObject> finished = r.Finish(job->result);
    r.Complete(kAssetErrorNone);
    r.result = std::move(finished);
    r.state.store(kAssetStateFinished, std::memory_order_release);
  } else {
    EndWithoutResult(r);
  }
  // Declared after `request` and `job`, so the lock is released before those two references are
  // dropped.
  std::lock_guard<std::mutex> lock(mapLock_);
  jobs_.erase(id);
  requests_.erase(id);
}

void RegisterAssetWorkerRole(WorkerRegistry& registry) {
  registry.Register(AssetWorkerRole::kRoleName, [] { return std::make_shared<AssetWorkerRole>(); });
}

}  // namespace hlx
