/*
 * Passes the cache manager's requests to requests_ and its answers back to the manager. A worker
 * message enters through the delivery callable set in the constructor, is read by requests_, and
 * comes out as a call to one of the On... methods here, because requests_ holds this object as its
 * answer sink. Those methods drop the answer while manager_ is null, so Attach has to come before
 * answers that matter.
 */
#include "cache/Vs5UpdateLink.h"

#include "cache/CacheManager.h"
#include "cache/Vs5UpdateWorker.h"

namespace hlx {

// worker_ must stay declared before requests_: the parameter is moved into worker_, and requests_
// is then built from the member.
Vs5UpdateLink::Vs5UpdateLink(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key)
    : worker_(std::move(worker)), requests_(worker_, std::move(key), *this) {
  worker_->SetDelivery([this](Vs5Buffer& message) { requests_.OnWorkerMessage(message); });
}

// The worker is shared and may outlive the link; the callable captures this, so leaving it set
// would let a later message reach a destroyed object.
Vs5UpdateLink::~Vs5UpdateLink() { worker_->SetDelivery(nullptr); }

void Vs5UpdateLink::SetStartupCommand(Vs5Buffer command, bool httpBaseConfigured) {
  requests_.SetStartupCommand(std::move(command), httpBaseConfigured);
}

bool Vs5UpdateLink::Connected(bool& messagesArriving) const {
  messagesArriving = requests_.Active();
  return worker_ != nullptr && worker_->HoldsSocket();
}

void Vs5UpdateLink::RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) {
  requests_.RequestIndex(archive, crc, digest);
}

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
  // Entry order is kept, so position i still stands for archive i. An index that failed
  // verification arrives here with no entries and is passed on as an empty list.
  std::vector<MasterIndexEntry> entries;
  entries.reserve(index.Entries().size());
  for (const MasterIndex::Entry& e : index.Entries()) {
    MasterIndexEntry entry;
    entry.Crc = e.Crc;
    entry.Version = e.Version;
    entry.Extra = static_cast<uint32_t>(e.Extra);
    entry.Size = static_cast<uint32_t>(e.Size);
    entry.Digest = e.Digest;
    entries.push_back(std::move(entry));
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

void Vs5UpdateLink::OnFailure(int32_t code) {
  if (manager_ != nullptr) manager_->ReportUpdateFailure(code);
}

void Vs5UpdateLink::OnStatus(int32_t attempt, int32_t code) {
  if (manager_ != nullptr) manager_->OnUpdateStatus(attempt, code);
}

}  // namespace hlx
