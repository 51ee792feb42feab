// The two parts the cache manager talks to, for tests: LocalUpdatePeer, the
// update side, serving the containers of a cachegen cache folder the way the
// update worker hands them over (verified, decoded); and MemoryCacheStore, a
// disk store that keeps its rows in memory and answers reads when the test
// says so (or at once), so that every step of the manager can be watched.
#pragma once

#include <json/json.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cache/CacheContainer.h"
#include "cache/CacheManager.h"
#include "cache/CacheStoreLink.h"
#include "cache/GroupDecode.h"
#include "cache/UpdateLink.h"
#include "tests/support/CacheGen.h"

namespace hlx::test {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline SharedByteArray SharedCopy(const ByteBuffer& buffer) {
  SharedByteArray copy = MakeSharedByteArray(static_cast<uint32_t>(buffer.Capacity()));
  if (buffer.Capacity() != 0) std::memcpy(copy->Data(), buffer.Data(), buffer.Capacity());
  return copy;
}

class LocalUpdatePeer : public UpdateLink {
 public:
  struct IndexRequest {
    int32_t archive;
    int32_t crc;
    std::vector<uint8_t> digest;
  };

  explicit LocalUpdatePeer(std::string folder) : folder_(std::move(folder)) {
    std::ifstream in(folder_ + "/manifest.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &manifest, &errors);
  }

  void RequestMasterIndex() override { ++masterRequests; }
  void RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) override {
    indexRequests.push_back({archive, crc, digest});
    waitingIndexes_.push_back(indexRequests.back());
  }
  // A group already waiting for its answer is not asked for twice, as the
  // update link files requests.
  void RequestGroup(const GroupFetch& fetch) override {
    for (const GroupFetch& waiting : waitingGroups_) {
      if (waiting.archive == fetch.archive && waiting.group == fetch.group) return;
    }
    groupRequests.push_back(fetch);
    waitingGroups_.push_back(fetch);
  }
  // The peer answers in-process: there is no socket to be connected.
  bool Connected(bool& messagesArriving) const override {
    messagesArriving = false;
    return false;
  }
  size_t FiledGroups(int32_t archive) override {
    size_t n = 0;
    for (const GroupFetch& waiting : waitingGroups_) n += waiting.archive == archive ? 1 : 0;
    return n;
  }

  const Json::Value* ArchiveEntry(int32_t archive) const {
    for (const Json::Value& a : manifest["archives"]) {
      if (a["id"].asInt() == archive) return &a;
    }
    return nullptr;
  }
  const Json::Value* GroupEntry(int32_t archive, int32_t group) const {
    const Json::Value* a = ArchiveEntry(archive);
    if (a == nullptr) return nullptr;
    for (const Json::Value& g : (*a)["groups"]) {
      if (g["id"].asInt() == group) return &g;
    }
    return nullptr;
  }
  std::vector<uint8_t> Expected(int32_t archive, int32_t group) const {
    const Json::Value* g = GroupEntry(archive, group);
    return g ? ReadBytes(folder_ + "/" + (*g)["decoded"]["path"].asString()) : std::vector<uint8_t>();
  }

  // The master index as the update worker would deliver it after checking
  // its signature: one entry per archive id up to the highest.
  std::vector<MasterIndexEntry> MasterEntries() const {
    std::vector<MasterIndexEntry> entries;
    for (const Json::Value& a : manifest["archives"]) {
      const size_t id = a["id"].asUInt();
      if (entries.size() <= id) entries.resize(id + 1);
      MasterIndexEntry& e = entries[id];
      e.Crc = static_cast<int32_t>(a["index"]["crc"].asUInt());
      e.Version = static_cast<int32_t>(a["version"].asUInt());
      e.Extra = a["extra"].asUInt();
      e.Size = a["size"].asUInt();
      e.Digest = FromHex(a["index"]["whirlpool"].asString());
    }
    return entries;
  }

  // Answers every request received so far, in order: the container is read
  // from the folder, checked against the request's CRC and digest, decoded
  // and handed to the manager.
  void Serve(CacheManager& manager) {
    std::vector<IndexRequest> indexes = std::move(waitingIndexes_);
    std::vector<GroupFetch> groups = std::move(waitingGroups_);
    waitingIndexes_.clear();
    waitingGroups_.clear();
    for (const IndexRequest& request : indexes) {
      ByteBuffer container = ToBuffer(ReadBytes(folder_ + "/255/" + std::to_string(request.archive) + ".dat"));
      ByteBuffer payload;
      const ContainerCheck check = CheckContainer(container, false, request.crc,
                                                  request.digest.size() == 64 ? request.digest.data() : nullptr, payload);
      manager.OnIndexDownloaded(request.archive, static_cast<int32_t>(check), payload);
    }
    for (const GroupFetch& fetch : groups) {
      if (answerEmpty.count({fetch.archive, fetch.group})) {
        // What a server that answers an unknown group with nothing delivers.
        manager.OnGroupDownloaded(fetch.archive, fetch.group, static_cast<int32_t>(ContainerCheck::kCrcFailure),
                                  fetch.urgent, SharedByteArray(), SharedByteArray());
        continue;
      }
      const std::string path = folder_ + "/" + std::to_string(fetch.archive) + "/" + std::to_string(fetch.group) + ".dat";
      ByteBuffer container = ToBuffer(ReadBytes(path));
      ByteBuffer decoded;
      ContainerCheck check = CheckContainer(container, true, fetch.crc,
                                            fetch.digest.size() == 64 ? fetch.digest.data() : nullptr, decoded);
      if (check == ContainerCheck::kOk && !DecodeGroupContainer(container, fetch.fileCount, fetch.kind, decoded)) {
        check = ContainerCheck::kDecompressFailure;
      }
      SharedByteArray copy = check == ContainerCheck::kOk ? SharedCopy(decoded) : SharedByteArray();
      SharedByteArray storeCopy = copy;
      if (check == ContainerCheck::kOk && fetch.storeMode == 2) {
        // Kept as received: the container without its trailer, then two zero bytes.
        const Json::Value* g = GroupEntry(fetch.archive, fetch.group);
        const uint32_t wire = g ? (*g)["container"]["wire_length"].asUInt() : 0;
        storeCopy = MakeSharedByteArray(wire + 2);
        std::memcpy(storeCopy->Data(), container.Data(), wire);
      }
      manager.OnGroupDownloaded(fetch.archive, fetch.group, static_cast<int32_t>(check), fetch.urgent, storeCopy, copy);
    }
  }

  Json::Value manifest;
  std::set<std::pair<int32_t, int32_t>> answerEmpty;  // (archive, group) answered with nothing
  int masterRequests = 0;
  std::vector<IndexRequest> indexRequests;
  std::vector<GroupFetch> groupRequests;

 private:
  std::string folder_;
  std::vector<IndexRequest> waitingIndexes_;
  std::vector<GroupFetch> waitingGroups_;
};

// The rows of a memory store; shared so that a second manager (a new
// session) finds what the first one wrote.
struct MemoryStoreRows {
  struct Row {
    int32_t crc;
    int32_t version;
    SharedByteArray data;
  };
  std::map<std::pair<int32_t, int32_t>, Row> rows;  // (archive, group)
};

class MemoryCacheStore : public CacheStoreLink {
 public:
  explicit MemoryCacheStore(std::shared_ptr<MemoryStoreRows> disk) : disk_(std::move(disk)) {}

  void EnqueueRead(int32_t archive, int32_t group, int32_t expectedCrc, int32_t expectedVersion, int32_t mode,
                   int32_t priority, bool urgent, bool fromCore) override {
    StoreReadResult read;
    read.archive = archive;
    read.group = group;
    read.crc = expectedCrc;
    read.version = expectedVersion;
    read.priority = priority;
    read.urgent = urgent;
    read.fromCore = fromCore;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      states_[{archive, group}] = kStoreGroupBusy;
      queued_.push_back(std::move(read));
      ++readsQueued;
    }
    if (answerAtOnce) Answer();
  }
  void EnqueueWrite(int32_t archive, int32_t group, const SharedByteArray& data, int32_t crc, int32_t version,
                    int32_t mode) override {
    std::lock_guard<std::mutex> guard(mutex_);
    disk_->rows[{archive, group}] = {crc, version, data};
    states_[{archive, group}] = kStoreGroupStored;
    ++writes;
  }
  void TakeReadResults(std::vector<StoreReadResult>& out) override {
    std::lock_guard<std::mutex> guard(mutex_);
    out = std::move(results_);
    results_.clear();
  }
  uint8_t GroupState(int32_t archive, int32_t group) override {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = states_.find({archive, group});
    return it == states_.end() ? static_cast<uint8_t>(kStoreGroupUnknown) : it->second;
  }
  int32_t ScanStatus(int32_t archive) override { return scan_[archive]; }
  void SetScanStatus(int32_t archive, int32_t status) override { scan_[archive] = status; }
  void AddPendingScans(int32_t delta) override { pendingScans += delta; }
  bool HasCoreDatabase(int32_t archive) override { return false; }
  // A memory store is never moved, takes every write and has no background work.
  bool IsRelocating() const override { return false; }
  bool CanStore(int32_t) override { return true; }
  void SetBackgroundEnabled(bool on) override { backgroundEnabled = on; }
  bool backgroundEnabled = true;
  void DeleteStoredGroups() override {
    std::lock_guard<std::mutex> guard(mutex_);
    disk_->rows.clear();
    states_.clear();
    ++deletions;
  }
  StoreArchiveFigures ArchiveFigures(int32_t archive) override {
    std::lock_guard<std::mutex> guard(mutex_);
    StoreArchiveFigures figures;
    figures.ready = true;
    for (const auto& [key, state] : states_) {
      if (key.first != archive || key.second < 0) continue;
      figures.stored += state == kStoreGroupStored ? 1 : 0;
      figures.missing += state == kStoreGroupNotStored ? 1 : 0;
    }
    return figures;
  }

  // The worker's part: every queued read is answered, found when a row with
  // the expected CRC and version is kept.
  void Answer() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (StoreReadResult& read : queued_) {
      auto it = disk_->rows.find({read.archive, read.group});
      const bool found = it != disk_->rows.end() && it->second.crc == read.crc && it->second.version == read.version;
      read.state = found ? kStoreResultFound : kStoreResultMissing;
      if (found) read.data = it->second.data;
      states_[{read.archive, read.group}] = found ? kStoreGroupStored : kStoreGroupNotStored;
      results_.push_back(std::move(read));
    }
    queued_.clear();
  }
  // Archives asked to scan deliver every kept group as a preloaded result.
  void FinishScans() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int32_t a = 0; a < kArchiveSlots; ++a) {
      if (scan_[a] != kStoreScanDeliver) continue;
      for (const auto& [key, row] : disk_->rows) {
        if (key.first != a || key.second < 0) continue;
        StoreReadResult result;
        result.archive = a;
        result.group = key.second;
        result.state = kStoreResultFound;
        result.crc = row.crc;
        result.version = row.version;
        result.priority = 2;
        result.preloaded = true;
        result.data = row.data;
        results_.push_back(std::move(result));
      }
      scan_[a] = kStoreScanDelivered;
    }
  }
  // Part of a scan's delivery, as the store's worker hands it over while it
  // reads on: the kept rows of these groups, in this order; the scan itself
  // stays running until FinishScans.
  void DeliverScanPart(int32_t archive, const std::vector<int32_t>& groups) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int32_t group : groups) {
      auto it = disk_->rows.find({archive, group});
      if (it == disk_->rows.end()) continue;
      StoreReadResult result;
      result.archive = archive;
      result.group = group;
      result.state = kStoreResultFound;
      result.crc = it->second.crc;
      result.version = it->second.version;
      result.priority = 2;
      result.preloaded = true;
      result.data = it->second.data;
      results_.push_back(std::move(result));
    }
  }
  // The end of a scan whose rows were all handed over in parts.
  void EndScan(int32_t archive) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (scan_[archive] == kStoreScanDeliver) scan_[archive] = kStoreScanDelivered;
  }
  size_t Queued() {
    std::lock_guard<std::mutex> guard(mutex_);
    return queued_.size();
  }

  bool answerAtOnce = false;
  int readsQueued = 0;
  int writes = 0;
  int deletions = 0;
  int32_t pendingScans = 0;

 private:
  std::shared_ptr<MemoryStoreRows> disk_;
  std::mutex mutex_;  // the lists and states, as the real store's worker would share them
  std::vector<StoreReadResult> queued_;
  std::vector<StoreReadResult> results_;
  std::map<std::pair<int32_t, int32_t>, uint8_t> states_;
  int32_t scan_[kArchiveSlots] = {};
};

// A cache manager of a new session over the local update peer of `folder`
// and the disk rows `disk`: `peer` points at its link, and `store` at its
// store once the first master index opens it (null until then).
inline std::unique_ptr<CacheManager> MakeLocalCacheManager(const std::string& folder,
                                                           const std::shared_ptr<MemoryStoreRows>& disk,
                                                           LocalUpdatePeer*& peer, MemoryCacheStore*& store) {
  auto link = std::make_unique<LocalUpdatePeer>(folder);
  peer = link.get();
  store = nullptr;
  auto manager = std::make_unique<CacheManager>(std::move(link), [disk, &store] {
    auto made = std::make_unique<MemoryCacheStore>(disk);
    store = made.get();
    return made;
  });
  manager->DeclareArchiveTable(nullptr, false, false);
  return manager;
}

}  // namespace hlx::test
