// Vs5UpdateLink: the cache manager's update link (UpdateLink) built on the
// VS5 update worker.
//
// The manager's requests (master index, archive indexes, groups) become
// filed requests and commands of Vs5GroupRequests; the worker's answers come
// back as the manager's OnMasterIndex, OnIndexDownloaded and
// OnGroupDownloaded. Requests the worker could not send are posted again by
// the link itself, so the manager only hears final answers.
//
// Ownership: the manager owns the link (it is handed over in the manager's
// constructor, so the manager is attached afterwards with Attach); the link
// owns its request filing and shares the worker, which the staged boot
// starts under kRoleName and whose deliveries it points at this link.
//
// Threads: the manager calls the requests with its own mutex held, from the
// main thread or an asset worker; they only file records under the filing's
// locks and never call back. PumpVs5 and the deliveries run on the main
// thread (the game tick) with no lock of the link held while the manager is
// called.
#pragma once

#include <memory>

#include "cache/UpdateLink.h"
#include "cache/Vs5GroupRequest.h"

namespace hlx {

class CacheManager;
class Vs5Worker;

class Vs5UpdateLink : public UpdateLink, private Vs5AnswerSink {
 public:
  Vs5UpdateLink(std::shared_ptr<Vs5Worker> worker, Vs5PublicKey key);
  ~Vs5UpdateLink() override;

  // The manager that receives the answers (main thread, before the first tick).
  void Attach(CacheManager* manager) { manager_ = manager; }
  // The configure command and whether an HTTP base address is set.
  void SetStartupCommand(Vs5Buffer command, bool httpBaseConfigured);
  // Once per game tick while the worker runs (main thread).
  void PumpVs5() { requests_.PumpVs5(); }

  // UpdateLink.
  void RequestMasterIndex() override { requests_.RequestMasterIndex(); }
  void RequestIndex(int32_t archive, int32_t crc, const std::vector<uint8_t>& digest) override;
  void RequestGroup(const GroupFetch& fetch) override;

  Vs5GroupRequests& Requests() { return requests_; }
  const std::shared_ptr<Vs5Worker>& Worker() const { return worker_; }

 private:
  void OnMasterIndex(const MasterIndex& index) override;
  void OnIndexDownloaded(int32_t archive, int32_t status, ByteBuffer& payload) override;
  void OnGroupDownloaded(int32_t archive, int32_t group, int32_t status, bool urgent, const Vs5Buffer& storeCopy,
                         const Vs5Buffer& decoded) override;

  std::shared_ptr<Vs5Worker> worker_;
  Vs5GroupRequests requests_;
  CacheManager* manager_ = nullptr;
};

}  // namespace hlx
