// The world frame the running client's world view drew last, as it hands it
// to the scene renderer (WorldViewFrame step 9-12): its world, the camera's
// last view and projection, the view's focus, composed over the whole
// window. Drawing it again through ClientSceneEntry(app)->DrawWorldFrame
// draws what the client's own frames draw, so that a test or benchmark can
// look at the world frame's draw alone, between the client's loop
// iterations. Empty (`world` null) until the client has built a view in a
// world.
#pragma once

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "camera/WorldViewFrame.h"
#include "render/gl/RenderContext.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace test {

inline WorldFrameDraw ClientWorldFrame(ClientApplication& app) {
  WorldFrameDraw frame;
  ClientMembers* members = Inside(app).clientMembers.get();
  RenderContext* main = app.MainContext();
  if (members == nullptr || !members->world || !members->cameraSystem || main == nullptr) return frame;
  const WorldViewFrame& last = members->cameraSystem->frame;
  World* world = members->world->Get();
  if (world == nullptr || !last.hasLastView) return frame;
  frame.world = world;
  frame.view = last.lastView;
  frame.projection = last.lastProjection;
  frame.hasProjection = true;
  frame.focus = last.viewFocus;
  frame.visibleLevelLimit = world->view.visibleLevelLimit;
  frame.output = ViewRect{0, 0, main->Width(), main->Height()};
  frame.deltaSeconds = 0.02;
  return frame;
}

}  // namespace test
}  // namespace hlx
