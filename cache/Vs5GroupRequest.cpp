/*
 * Files wanted groups, posts them to the worker as command buffers and turns the worker's answers
 * into sink calls. RequestGroupFromNetwork puts a request into its archive's map and its priority
 * level's set; PumpVs5 posts from the levels within the in-flight limits; OnWorkerMessage reads
 * the answer, and Forget releases the request or frees it for another post. Code that needs both
 * locks takes the archive's before the level's. The index over HTTP is requested only once the
 * master index is verified, and comparing the two decides which archives may use HTTP.
 */
#include "cache/Vs5GroupRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cache/UpdateLink.h"
#include "cache/Vs5UpdateWorker.h"
#include "core/diag/Log.h"
#include "core/memory/FixedPool.h"

namespace hlx {

using GroupRequestPool = FixedPool<GroupRequest, kGroupRequestPoolSlots>;

Vs5GroupRequests::Vs5GroupRequests(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key, Vs5AnswerSink& sink)
    : worker_(std::move(worker)), key_(std::move(key)), sink_(sink) {}

Vs5GroupRequests::~Vs5GroupRequests() = default;

// The size sums the command byte, three zero-terminated strings, the game id, a 2-byte count, the
// handshake and 2 bytes of replyWords. Strings of 3, 0 and 4 characters with a 12-byte handshake
// take 28 bytes. The handshake may have at most 65535 bytes to fit its count.
Vs5Buffer Vs5GroupRequests::MakeConfigure(const char* primary, const char* httpBase, const char* secondary,
                                          uint8_t gameId, const std::vector<uint8_t>& handshake,
                                          uint16_t replyWords) {
  const uint64_t size = 1 + std::strlen(primary) + 1 + std::strlen(httpBase) + 1 + std::strlen(secondary) + 1 + 1 +
                        2 + handshake.size() + 2;
  Vs5Buffer command = AcquireVs5Buffer(size);
  command->WriteUInt8(kVs5CmdConfigure);
  command->WriteBytes(primary, std::strlen(primary) + 1);
  command->WriteBytes(httpBase, std::strlen(httpBase) + 1);
  command->WriteBytes(secondary, std::strlen(secondary) + 1);
  command->WriteUInt8(gameId);
  command->WriteUInt16(static_cast<uint32_t>(handshake.size()));
  if (!handshake.empty()) command->WriteBytes(handshake.data(), handshake.size());
  command->WriteUInt16(replyWords);
  return command;
}

// The command waits for the next PumpVs5; a second call before that replaces the first.
void Vs5GroupRequests::SetStartupCommand(Vs5Buffer command, bool httpBaseConfigured) {
  startup_ = std::move(command);
  httpBase_ = httpBaseConfigured;
}

bool Vs5GroupRequests::HttpValidated(int32_t archive) const {
  return ValidArchive(archive) && httpValidated_[archive].load();
}

// Posted at once, outside the filing and in-flight limits. A digest of another length is left out,
// yet the buffer keeps its full size.
void Vs5GroupRequests::RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) {
  Vs5Buffer command = AcquireVs5Buffer(6 + kVs5DigestBytes);
  command->WriteUInt8(kVs5CmdIndex);
  command->WriteUInt8(static_cast<uint32_t>(archive));
  command->WriteUInt32(static_cast<uint32_t>(crc));
  if (digest.size() == static_cast<size_t>(kVs5DigestBytes)) command->WriteBytes(digest.data(), digest.size());
  worker_->Post(std::move(command));
}

// Refusals are silent: a bad archive, HTTP not validated, too many filed requests or no pool slot
// simply end the call. The filed count is read before the lock is taken, so callers on several
// threads can pass the limit slightly.
void Vs5GroupRequests::RequestGroupFromNetwork(const GroupRequest& fetch) {
  const int32_t a = fetch.archive;
  if (!ValidArchive(a)) return;
  if (fetch.http && !httpValidated_[a].load()) return;
  const int32_t urgency = fetch.urgent ? 1 : 0;
  if (filed_[urgency].load() > kVs5FiledLimit) return;
  const int32_t level = fetch.priority & 3;
  std::lock_guard<std::mutex> archiveLock(archiveMutex_[a]);
  auto& map = archives_[a];
  auto found = map.find(fetch.group);
  if (found != map.end()) {
    const GroupRequest& old = *found->second;
    // The tick marks a request posted under its level's lock alone, and this
    // may run on a worker thread: read the mark under that lock too.
    bool oldPosted;
    {
      std::lock_guard<std::mutex> levelLock(levelMutex_[old.priority]);
      oldPosted = old.posted;
    }
    // A posted request stays. An unposted one gives way to a smaller level or to a step from
    // normal to urgent: a normal request at level 2 is replaced by a normal one at 1 or an urgent
    // one at 3, but not by a normal one at 2.
    if (oldPosted || (level >= old.priority && (!fetch.urgent || old.urgent))) return;
    {
      std::lock_guard<std::mutex> levelLock(levelMutex_[old.priority]);
      levels_[old.priority].erase(found->second);
    }
    // old refers to the object held by the map entry, so its flag is read before the entry is
    // erased.
    filed_[old.urgent ? 1 : 0].fetch_sub(1);
    map.erase(found);
  }
  Request request = GroupRequestPool::Acquire(fetch);
  if (!request) return;
  // These fields are set before the request enters its level, because PumpVs5 may post it as soon
  // as the level lock is free.
  request->command = kVs5CmdGroup;
  request->priority = level;
  request->posted = false;
  map.emplace(fetch.group, request);
  filed_[urgency].fetch_add(1);
  std::lock_guard<std::mutex> levelLock(levelMutex_[level]);
  levels_[level].insert(request);
}

// The wait starts at kFirstRetryMs and doubles up to kMaxRetryMs; a first wait of 1000 would be
// followed by 2000 and 4000. The result is true for the first failure alone, because a success
// clears the delay but keeps the reported mark, so log and sink hear of it once.
bool Vs5GroupRequests::NoteFailure(RetryState& state) {
  state.delayMs = state.delayMs == 0 ? kFirstRetryMs : std::min(state.delayMs * 2, kMaxRetryMs);
  state.nextMs = clock_() + state.delayMs;
  const bool first = !state.reported;
  state.reported = true;
  return first;
}

void Vs5GroupRequests::PumpVs5() {
  // Goes first, so that the configuration is posted ahead of the index and group commands below.
  if (startup_) {
    worker_->Post(std::move(startup_));
    startup_ = nullptr;
  }
  if (masterWanted_ && !master_ && !masterRequested_ && !BackingOff(masterRetry_)) {
    worker_->RequestConnection();
    Vs5Buffer command = AcquireVs5Buffer(1);
    command->WriteUInt8(kVs5CmdMasterIndex);
    worker_->Post(std::move(command));
    masterRequested_ = true;
  }
  if (master_ && httpBase_ && !httpMaster_ && !httpMasterRequested_ && !BackingOff(httpMasterRetry_)) {
    worker_->RequestConnection();
    Vs5Buffer command = AcquireVs5Buffer(1);
    command->WriteUInt8(kVs5CmdHttpMasterIndex);
    worker_->Post(std::move(command));
    httpMasterRequested_ = true;
  }
  // Slot 1 counts urgent requests; while it is full, normal ones are not posted either.
  if (posted_[1] >= kVs5InFlightLimit) return;
  for (int32_t level = 0; level < kVs5PriorityLevels; ++level) {
    std::lock_guard<std::mutex> levelLock(levelMutex_[level]);
    for (const Request& request : levels_[level]) {
      GroupRequest& r = *request;
      const int32_t urgency = r.urgent ? 1 : 0;
      // Skips instead of stopping, because a level can mix urgent and normal requests and the
      // other kind may still have room.
      if (r.posted || posted_[urgency] >= kVs5InFlightLimit) continue;
      const bool digest = r.digest.size() == static_cast<size_t>(kVs5DigestBytes);
      Vs5Buffer command = AcquireVs5Buffer(25 + (digest ? kVs5DigestBytes : 0));
      command->WriteUInt8(kVs5CmdGroup);
      command->WriteUInt8(static_cast<uint32_t>(r.archive));
      command->WriteUInt32(static_cast<uint32_t>(r.group));
      command->WriteUInt32(static_cast<uint32_t>(r.fileCount));
      command->WriteUInt8(static_cast<uint32_t>(r.kind));
      command->WriteUInt8((r.http ? kVs5FlagHttp : 0) | (r.urgent ? kVs5FlagUrgent : 0) |
                          (digest ? kVs5FlagDigest : 0) | (r.storeMode == 2 ? kVs5FlagStoreMode2 : 0));
      command->WriteUInt32(static_cast<uint32_t>(r.crc));
      command->WriteUInt32(static_cast<uint32_t>(r.version));
      command->WriteUInt8(static_cast<uint32_t>(r.priority));
      if (digest) command->WriteBytes(r.digest.data(), r.digest.size());
      worker_->Post(std::move(command));
      // The request stays filed after posting; Forget removes it or clears this mark when the
      // answer comes.
      r.posted = true;
      ++posted_[urgency];
      ++postedTotal_[urgency];
    }
  }
}

void Vs5GroupRequests::OnWorkerMessage(Vs5Buffer& buffer) {
  if (!buffer) return;
  ByteBuffer& message = *buffer;
  message.SetPosition(0);
  message.ClearFailure();
  active_ = true;
  switch (message.ReadUInt8()) {
    case kVs5MsgStatus:
      lastAttempt_ = static_cast<int32_t>(message.ReadUInt32());
      lastCode_ = static_cast<int32_t>(message.ReadUInt32());
      active_ = false;
      if (!message.Failed()) sink_.OnStatus(lastAttempt_, lastCode_);
      return;
    case kVs5MsgMasterIndex:
      OnMasterIndexMessage(message, false);
      return;
    case kVs5MsgHttpMasterIndex:
      OnMasterIndexMessage(message, true);
      return;
    case kVs5MsgIndex: {
      const int32_t archive = message.ReadUInt8();
      const int32_t status = message.ReadUInt8();
      ByteBuffer payload;
      if (status == kVs5Ok) {
        const uint32_t n = message.ReadUInt32();
        // Checked before the payload is sized, so a wrong length can neither cause a large
        // allocation nor make the copy read past the message.
        if (n > message.Remaining()) message.MarkFailed();
        if (!message.Failed() && n != 0) {
          payload.Resize(n);
          std::memcpy(payload.Data(), message.Data() + message.Position(), n);
          message.SetPosition(message.Position() + n);
        }
      }
      if (message.Failed()) return;
      sink_.OnIndexDownloaded(archive, status, payload);
      return;
    }
    case kVs5MsgGroup:
      OnGroupMessage(message);
      return;
    default:
      return;
  }
}

void Vs5GroupRequests::OnMasterIndexMessage(ByteBuffer& message, bool http) {
  const uint16_t n = message.ReadUInt16();
  const bool complete = !message.Failed() && n <= message.Remaining();
  auto index = std::make_unique<MasterIndex>();
  const bool verified =
      n != 0 && complete && MasterIndex::Decode(*index, key_, message.Data() + message.Position(), n);
  if (!http) {
    if (!verified) {
      // Unsigned, forged or damaged: never used; asked for again after the
      // back-off. An empty answer (the link was not up) is asked for again
      // at once.
      masterRequested_ = false;
      if (n != 0 && NoteFailure(masterRetry_)) {
        Log(LogLevel::kWarning, log_tag::kUpdate,
            "update: the master index failed verification; retrying with back-off");
        sink_.OnFailure(kUpdateFailureMasterIndex);
      }
      return;
    }
    masterRetry_ = RetryState{0, 0, masterRetry_.reported};
    master_ = std::move(index);
    // An HTTP copy matched against the previous master index says nothing about the new one, so it
    // is dropped and requested again.
    httpMaster_.reset();
    httpMasterRequested_ = false;
    sink_.OnMasterIndex(*master_);
    return;
  }
  // Unlike the direct answer, an empty one also counts as a failure here and backs off, provided
  // the master index is present.
  if (!verified || !master_) {
    httpMasterRequested_ = false;
    if (master_ && NoteFailure(httpMasterRetry_)) {
      Log(LogLevel::kWarning, log_tag::kUpdate, "update: the master index over HTTP %s; retrying with back-off",
          n == 0 ? "could not be fetched" : "failed verification");
      sink_.OnFailure(kUpdateFailureHttpMasterIndex);
    }
    return;
  }
  httpMasterRetry_ = RetryState{0, 0, httpMasterRetry_.reported};
  httpMaster_ = std::move(index);
  for (int32_t a = 0; a < kVs5ArchiveSlots; ++a) {
    const MasterIndex::Entry* mine = master_->Find(a);
    const MasterIndex::Entry* theirs = httpMaster_->Find(a);
    // Both values must agree: equal Crc with versions 7 and 8 stores false. A slot missing on
    // either side is stored as false too, without telling the sink.
    const bool same = mine && theirs && mine->Crc == theirs->Crc && mine->Version == theirs->Version;
    httpValidated_[a].store(same);
    if (mine && theirs) sink_.OnHttpValidated(a, same);
  }
}

void Vs5GroupRequests::OnGroupMessage(ByteBuffer& message) {
  const int32_t archive = message.ReadUInt8();
  const int32_t group = static_cast<int32_t>(message.ReadUInt32());
  const bool urgent = message.ReadUInt8() == 1;
  const int32_t status = message.ReadUInt8();
  Vs5Buffer storeCopy;
  Vs5Buffer decoded;
  if (status == kVs5Ok) {
    // An urgent answer carries two length-prefixed parts, for storeCopy and decoded; a normal one
    // carries just the first. With a status other than kVs5Ok both buffers stay null.
    for (int32_t part = 0; part < (urgent ? 2 : 1); ++part) {
      const uint32_t n = message.ReadUInt32();
      if (message.Failed() || n > message.Remaining()) {
        message.MarkFailed();
        break;
      }
      Vs5Buffer copy = AcquireVs5BufferToFill(n);
      if (n != 0) std::memcpy(copy->Data(), message.Data() + message.Position(), n);
      message.SetPosition(message.Position() + n);
      (part == 0 ? storeCopy : decoded) = std::move(copy);
    }
  }
  if (message.Failed() || !ValidArchive(archive)) return;
  // Forget has released its locks before the sink is called, so the sink may file the same group
  // again from its callback.
  Forget(archive, group, urgent, status == kVs5NotSent);
  if (status == kVs5NotSent) return;  // posted again by the next tick
  sink_.OnGroupDownloaded(archive, group, status, urgent, storeCopy, decoded);
}

void Vs5GroupRequests::Forget(int32_t archive, int32_t group, bool urgent, bool repost) {
  {
    std::lock_guard<std::mutex> archiveLock(archiveMutex_[archive]);
    auto& map = archives_[archive];
    auto found = map.find(group);
    // The answer belongs to a posted request of the same kind; a filed request that does not match
    // is left alone.
    if (found != map.end() && found->second->posted && found->second->urgent == urgent) {
      if (repost) {
        found->second->posted = false;
      } else {
        const int32_t level = found->second->priority;
        {
          std::lock_guard<std::mutex> levelLock(levelMutex_[level]);
          // Leaves the level before the map, because the level's entry is found through the map's
          // pointer.
          levels_[level].erase(found->second);
        }
        filed_[urgent ? 1 : 0].fetch_sub(1);
        map.erase(found);
      }
    }
  }
  // The in-flight slot is given back even when no filed request matched; the test keeps the count
  // from going below zero.
  if (posted_[urgent ? 1 : 0] > 0) --posted_[urgent ? 1 : 0];
}

size_t Vs5GroupRequests::FiledInArchive(int32_t archive) {
  if (!ValidArchive(archive)) return 0;
  std::lock_guard<std::mutex> archiveLock(archiveMutex_[archive]);
  return archives_[archive].size();
}

// Gives -1 when nothing is filed, 0 while waiting and 1 once posted. The out parameters may be
// null and stay untouched for -1.
int32_t Vs5GroupRequests::RequestState(int32_t archive, int32_t group, bool* urgent, int32_t* priority) {
  if (!ValidArchive(archive)) return -1;
  std::lock_guard<std::mutex> archiveLock(archiveMutex_[archive]);
  auto found = archives_[archive].find(group);
  if (found == archives_[archive].end()) return -1;
  if (urgent) *urgent = found->second->urgent;
  if (priority) *priority = found->second->priority;
  std::lock_guard<std::mutex> levelLock(levelMutex_[found->second->priority]);
  return found->second->posted ? 1 : 0;
}

}  // namespace hlx
