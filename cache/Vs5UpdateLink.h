// Vs5UpdateLink: the cache manager's update link over the VS5 worker.
//
// The manager asks for the master index, archive indexes and groups through
// the UpdateLink interface; the link files them with the group-request rules
// and hands the worker's answers back to the manager on the main thread. The
// link shares the worker with whoever started it; the manager is not owned.
#pragma once

#include <memory>

#include "cache/UpdateLink.h"
#include "cache/Vs5GroupRequest.h"

namespace hlx {

class CacheManager;
class Vs5Worker;

class Vs5UpdateLink : public UpdateLink, public Vs5AnswerSink {
 public:
  Vs5UpdateLink(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key);
  ~Vs5UpdateLink() override;

  void Attach(CacheManager* manager) { manager_ = manager; }
  void SetStartupCommand(Vs5Buffer command, bool httpBaseConfigured);
  void PumpVs5() { requests_.PumpVs5(); }

  Vs5GroupRequests& Requests() { return requests_; }
  const std::shared_ptr<Vs5Worker>& Worker() const { return worker_; }

  void RequestMasterIndex() override { requests_.RequestMasterIndex(); }
  void RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) override;
  void RequestGroup(const GroupFetch& fetch) override;
  size_t FiledGroups(int32_t archive) override { return requests_.FiledInArchive(archive); }
  void Pump() override { requests_.PumpVs5(); }
  bool Connected(bool& messagesArriving) const override;

  void OnMasterIndex(const MasterIndex& index) override;
  void OnHttpValidated(int32_t archive, bool validated) override;
  void OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) override;
  void OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent, const Vs5Buffer& storeCopy,
                         const Vs5Buffer& decoded) override;
  void OnStatus(int32_t attempt, int32_t code) override;
  void OnFailure(int32_t code) override;

 private:
  std::shared_ptr<Vs5Worker> worker_;
  Vs5GroupRequests requests_;
  CacheManager* manager_ = nullptr;
};

}  // namespace hlx
