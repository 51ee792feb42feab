// SkyPass and SkyModelServices: the sky of the world around the camera.
//
// The pass owns the world view's sky state. The scene environment hands it
// the sky model of the record the camera's area applies (its idA) as the
// pending id, with the record's transition duration. Every world frame,
// before the scene's views are drawn, the pass asks for the pending model
// into its ModelHandle (once per frame while the answer is Pending); a Done
// answer with a usable model starts the sky state's cross-fade to it over
// the pending duration (at once while the sky shows nothing yet), a failed
// build fades the sky to nothing. The sky state's previous and next model
// and its time range then become the pass's sky-box render object, which
// the main view's render-object list submits; its draw fades the previous
// model out and the next one in by the fade factor (drawn around the
// camera, pushed to the far plane). A record that names no sky model (-1)
// fades the sky to nothing; a failed id is not asked again until a record
// names it again.
//
// The sky model definition names one model of the models archive: the sky
// model the record names is that group. Its built models are shared by
// key (the sign-extended id) through the pass's own request table, so the
// pass keeps one built model per sky and starts one build per key.
//
// Ownership: the pass owns the render object, the sky state, its request
// table and handle; the services host is borrowed per call. Its destructor
// cancels the builds still running. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "lighting/state/SkyState.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SingleModelRequest.h"

namespace hlx {

// What a sky model build reads, given by the client that owns the model
// archive, the worker pool and the material context.
class SkyModelServices {
 public:
  virtual ~SkyModelServices() = default;
  // Fills the model context, the build switch, the worker pool and the
  // models archive's file source of `args` (owner and ids are the pass's).
  // False while the archive or the pool is not there yet: the pass then
  // answers Pending and starts nothing. Main thread, once per frame while a
  // sky model is wanted and not yet held.
  virtual bool SkyModelBuildServices(SingleModelRequestArgs& args) = 0;
};

class SkyPass {
 public:
  // Built sky models kept by the pass's table.
  static constexpr uint32_t kBuiltSkyModels = 16;

  SkyPass();
  ~SkyPass();
  SkyPass(const SkyPass&) = delete;
  SkyPass& operator=(const SkyPass&) = delete;

  // The frame's step at `now` (ms of the frame clock): the pending sky model
  // asked for and, once built, faded in; the sky state handed to the object.
  void Update(SkyModelServices& services, uint64_t now);
  // What the scene environment does for a record naming `skyId`: the id
  // becomes pending with `duration`; -1 fades the sky to nothing at once.
  void RequestSky(int32_t skyId, uint64_t duration, uint64_t now);

  // The world view's sky state (the scene environment writes its pending
  // id and duration and copies the sky colour in).
  SkyState& Sky() { return sky_; }
  const SkyState& Sky() const { return sky_; }
  // The render object the main view submits (never null).
  SkyBoxRenderObject* Object() const { return object_.get(); }
  // The sky model id last asked for (-1: none yet).
  int32_t SkyId() const { return skyId_; }
  ModelRequestStatus LastStatus() const { return lastStatus_; }
  // The model the sky shows or fades to, or null.
  RenderModel* Model() const { return sky_.next ? sky_.next.get() : sky_.previous.get(); }
  // Requests started for sky models (diagnostics and tests).
  uint64_t BuildsStarted() const { return buildsStarted_; }

 private:
  void Load(SkyModelServices& services, uint64_t now);
  // The sky state's models, mesh orders and time range into the object.
  void Mirror();

  std::unique_ptr<SkyBoxRenderObject> object_;
  SkyState sky_;
  DefinitionModelRequests models_;
  ModelHandle handle_;
  int32_t skyId_ = -1;
  ModelRequestStatus lastStatus_ = ModelRequestStatus::Pending;
  uint64_t buildsStarted_ = 0;
};

}  // namespace hlx
