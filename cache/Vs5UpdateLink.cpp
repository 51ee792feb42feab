#include "cache/Vs5UpdateLink.h"

#include "cache/CacheManager.h"

namespace hlx {

Vs5UpdateLink::Vs5UpdateLink(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key)
    : requests_(std::move(worker), std::move(key), *this) {}

void Vs5UpdateLink::RequestGroup(const GroupFetch& fetch) {
  GroupRequest request;
  request.archive = fetch.archive;
  request.group = fetch.group;
  request.fileCount = static_cast<int32_t>(fetch.fileCount);
  request.kind = fetch.kind;
  request.http = fetch.http;
  request.urgent = fetch.urgent;
  request.storeMode = fetch.storeMode;
  request.crc = fetch.crc;
  request.version = fetch.version;
  request.priority = fetch.priority;
  request.digest = fetch.digest;
  requests_.RequestGroupFromNetwork(request);
}

void Vs5UpdateLink::OnMasterIndex(const MasterIndex& index) {
  if (manager_ == nullptr) return;
  std::vector<MasterIndexEntry> entries(index.Entries().size());
  for (size_t a = 0; a < entries.size(); ++a) {
    const MasterIndex::Entry& from = index.Entries()[a];
    entries[a].Crc = from.Crc;
    entries[a].Version = from.Version;
    entries[a].Extra = static_cast<uint32_t>(from.Extra);
    entries[a].Size = static_cast<uint32_t>(from.Size);
    entries[a].Digest = from.Digest;
  }
  manager_->OnMasterIndex(std::move(entries));
}

void Vs5UpdateLink::OnHttpValidated(int32_t archive, bool validated) {
  if (manager_ != nullptr) manager_->SetHttpValidated(archive, validated);
}

void Vs5UpdateLink::OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) {
  if (manager_ != nullptr) manager_->OnIndexDownloaded(archive, status, payload);
}

void Vs5UpdateLink::OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent,
                                      const Vs5Buffer& storeCopy, const Vs5Buffer& decoded) {
  if (manager_ != nullptr) manager_->OnGroupDownloaded(archive, group, status, urgent, storeCopy, decoded);
}

}  // namespace hlx
