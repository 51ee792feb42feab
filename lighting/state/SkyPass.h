// SkyPass and SkyModelServices: the sky of the world around the camera.
//
// Every world frame, before the scene's views are drawn, the pass looks up
// the environment record of the area the view focus stands in and asks for
// the sky model that record names (its idA) into the pass's ModelHandle,
// once per frame while the answer is Pending; a Done answer with a usable
// model becomes the model of the pass's sky-box render object, which the
// main view's render-object list submits (and the scene renderer draws
// around the camera, pushed to the far plane). A record that names no sky
// model (-1), a focus outside the loaded squares' records, or a sky model
// that fails to build leaves the object without models, so it files no
// records. A failed id is not asked again until the record names another.
//
// The sky model definition names one model of the models archive: the sky
// model the record names is that group. Its built models are shared by
// key (the sign-extended id) through the pass's own request table, so the
// pass keeps one built model per sky and starts one build per key.
//
// Ownership: the pass owns the render object, its request table and
// handle; the services host and the world are borrowed per call. Its
// destructor cancels the builds still running. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "model/draw/SkyBoxRenderObject.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SingleModelRequest.h"

namespace hlx {

class World;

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

  // The frame's step: the record at (x, z) on `level` of `world` (null: no
  // world, no sky), its sky model asked for and handed to the object.
  void Update(World* world, float x, float z, int32_t level, SkyModelServices& services);
  // The same from a known sky model id (-1: none).
  void UpdateForSky(int32_t skyId, SkyModelServices& services);

  // The render object the main view submits (never null).
  SkyBoxRenderObject* Object() const { return object_.get(); }
  int32_t SkyId() const { return skyId_; }
  ModelRequestStatus LastStatus() const { return lastStatus_; }
  // The model the object draws, or null.
  RenderModel* Model() const { return object_->models[0].get(); }
  // Requests started for sky models (diagnostics and tests).
  uint64_t BuildsStarted() const { return buildsStarted_; }

 private:
  void DropModel();

  std::unique_ptr<SkyBoxRenderObject> object_;
  DefinitionModelRequests models_;
  ModelHandle handle_;
  int32_t skyId_ = -1;
  bool failed_ = false;
  ModelRequestStatus lastStatus_ = ModelRequestStatus::Pending;
  uint64_t buildsStarted_ = 0;
};

}  // namespace hlx
