// Vs5UpdateLink: the cache manager's update link over the VS5 update worker.
// It owns the main-side request filing (Vs5GroupRequests) and passes the
// manager's requests in and the worker's answers back out. The worker itself
// runs on its own thread ("Vs5WorkerThread") and is shared with whoever
// started it; its messages reach OnWorkerMessage on the main thread.
//
// Answers go to the manager set with Attach, outside the manager's lock (the
// manager calls Pump outside it too), so neither waits for the other.
#pragma once

#include <memory>

#include "cache/UpdateLink.h"
#include "cache/Vs5GroupRequest.h"

namespace hlx {

class CacheManager;

class Vs5UpdateLink : public UpdateLink, public Vs5AnswerSink {
 public:
  Vs5UpdateLink(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key);
  // The manager that receives the answers; set before the first tick.
  void Attach(CacheManager* manager) { manager_ = manager; }
  Vs5GroupRequests& Requests() { return requests_; }

  void RequestMasterIndex() override { requests_.RequestMasterIndex(); }
  void RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) override {
    requests_.RequestIndex(archive, crc, digest);
  }
  void RequestGroup(const GroupFetch& fetch) override;
  void Pump() override { requests_.PumpVs5(); }

  void OnMasterIndex(const MasterIndex& index) override;
  void OnHttpValidated(int32_t archive, bool validated) override;
  void OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) override;
  void OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent, const Vs5Buffer& storeCopy,
                         const Vs5Buffer& decoded) override;

 private:
  CacheManager* manager_ = nullptr;
  Vs5GroupRequests requests_;
};

}  // namespace hlx
