// SceneManager and GroundQuery: the client's list of scenes with the current
// one, their clearing, and the ground the renderer's code asks about.
//
// Made once by the client world and held by it; registered as a device
// resource (category 1) so a device loss releases the scenes' GPU objects.
// Every creation clears the list first, so it holds at most one scene, the
// current one. The ground heights come from the client's one world (the
// world's ground map, which the world update fills as it builds squares):
// the manager keeps no heights of its own.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"
#include "lighting/scene/Scene.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class ViewDrawListCache;
class World;

// What rendering code (particles, for one) asks of the ground without
// knowing the scene manager.
class GroundQuery {
 public:
  virtual ~GroundQuery() = default;
  // Heights of the four levels at the centre of the tile under (x, z)
  // (world units) into out[0..3] (-1 where a level is not loaded) and
  // out[3] + 4096 into out[4]; true when level 0 is known. False without a
  // current scene or without a map square at the position.
  virtual bool GetGroundHeights(int32_t out[5], int32_t x, int32_t z) = 0;
  // Whether positions a and b (x, y, z) lie in different tiles or levels.
  virtual bool HasTileOrLevelChanged(const float a[3], const float b[3]) = 0;
};

class SceneManager final : public DeviceResource, public GroundQuery {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  static constexpr int32_t kCreatedSizeClass = 3;

  SceneManager();
  ~SceneManager() override;
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // The world whose ground the queries read (null: none yet); set by the
  // client world when it makes its world and cleared before it goes.
  void SetGround(World* world) { ground_ = world; }
  // The renderer's view draw-list cache the scenes take their draw list
  // from and give it back to (null: no renderer). Its owner keeps it bound
  // to the live renderer before every creation and clearing.
  void SetViewDrawLists(ViewDrawListCache* cache) { viewDrawLists_ = cache; }
  ViewDrawListCache* ViewDrawLists() const { return viewDrawLists_; }

  // Clears the list, makes a scene of the rectangle (size class 3), appends
  // it and makes it current.
  SharedRef<Scene> CreateScene(Scene::Source source, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // Empties every scene and the list; afterwards there is no current scene.
  void ClearScenes();
  // The current scene, or null.
  Scene* Current() const;
  const std::vector<SharedRef<Scene>>& Scenes() const { return scenes_; }

  // The client-state change that ends a scene: from 30 to anything but 35,
  // from 35 to anything but 36, from 36 to anything but 30.
  static bool StateChangeClearsScenes(int32_t from, int32_t to);

  // DeviceResource.
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  // GroundQuery.
  bool GetGroundHeights(int32_t out[5], int32_t x, int32_t z) override;
  bool HasTileOrLevelChanged(const float a[3], const float b[3]) override;

  int32_t currentIndex = -1;
  int32_t currentAux = -1;  // reset together with currentIndex
  // Compared by the client's per-tick code before it asks for its own scene.
  int32_t cachedValues[3] = {-1, 0, 0};

 private:
  std::vector<SharedRef<Scene>> scenes_;
  World* ground_ = nullptr;  // not owned
  ViewDrawListCache* viewDrawLists_ = nullptr;  // not owned
};

}  // namespace hlx
