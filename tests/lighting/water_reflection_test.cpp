// The planar water reflection: the nearest water's level, its fade across
// large jumps, the mirrored camera and the water's box in reflection-map
// coordinates, against a scene whose square (1, 1) holds water surfaces.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "core/math/CameraMatrices.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/Scene.h"
#include "lighting/scene/WaterReflection.h"
#include "model/node/TransformNode.h"
#include "scene/mapsquare/MapSquareWaterData.h"
#include "world/update/MapSquareNode.h"

namespace hlx {
namespace {

// Drives WaterReflection::Update with a small built scene and a camera, then reads the results
// from both the reflection object and the ReflectionMapBlock it fills. WaterScene puts surfaces
// into one map square, and Camera builds matrices and a frustum that face them along +z. Several
// tests reuse one reflection object across updates, because the level and the fade carry over from
// call to call, so the order of those calls matters. Positions are multiples of kSquare: 1.2f *
// kSquare lies a fifth of the way into square 1.
constexpr float kSquare = 32768.0f;

// Owns what the water data only points at: each water object holds raw pointers to a surface and a
// node, so this fixture has to outlive the updates that use its scene. The nodes come from
// TransformNode::Create and are given back in the destructor.
struct WaterScene {
  SharedRef<Scene> scene = MakeShared<Scene>(nullptr, nullptr, 3, 0, 0, 2, 2, nullptr);
  SharedRef<MapSquareNode> square = MakeShared<MapSquareNode>(1, 1, SharedRef<MapRegionLayout>());
  std::shared_ptr<MapSquareWaterData> water = std::make_shared<MapSquareWaterData>();
  std::vector<std::unique_ptr<WaterSurface>> surfaces;
  std::vector<TransformNode*> nodes;

  WaterScene() {
    water->enabled[0] = water->enabled[1] = 1;
    square->water = water;
    scene->Cell(1, 1)->square = square;
  }
  ~WaterScene() {
    for (TransformNode* node : nodes) TransformNode::Destroy(node);
  }

  // A flat (or tilted) surface over [x0, x1] x [z0, z1] at `height`.
  WaterSurface& Add(float x0, float x1, float z0, float z1, float height, const float orientation[4] = nullptr) {
    auto surface = std::make_unique<WaterSurface>();
    // For a height of -300 the box runs from -310 to -290, and the node gets the same box. Writing
    // to height later moves neither box, so a test can shift the level while the water stays in
    // the same place for the camera.
    surface->localBox = Aabb({x0, height - 10.0f, z0}, {x1, height + 10.0f, z1});
    surface->height = height;
    if (orientation != nullptr) {
      for (int i = 0; i < 4; ++i) surface->orientation[i] = orientation[i];
    }
    TransformNode* node = TransformNode::Create(0);
    TransformNode::SetLocalBounds(node, surface->localBox);
    nodes.push_back(node);
    water->objects.push_back(WaterObject{node, surface.get()});
    surfaces.push_back(std::move(surface));
    // The surface lives on the heap, so this reference stays valid when later calls grow the
    // vector.
    return *surfaces.back();
  }
};

// A camera at (x, y, z) looking along +z with a 1-radian field of view.
WaterReflectionCamera Camera(float x, float y, float z) {
  CameraParameters parameters;
  parameters.fieldOfView = 1.0f;
  parameters.aspect = 1.0f;
  parameters.nearPlane = 10.0f;
  parameters.farPlane = 100000.0f;
  parameters.position = Vector3(x, y, z);
  CameraMatrices matrices;
  matrices.Compute(parameters);
  WaterReflectionCamera camera;
  // Matrices and frustum come from the same view and projection, so they describe one and the same
  // camera.
  ViewMatrices::FromViewProjection(camera.matrices, matrices.view, matrices.projection);
  camera.frustum.Set(matrices.view, matrices.projection);
  return camera;
}

TEST(WaterReflection, TheNearestWaterSetsTheLevelAndTheMirroredCamera) {
  WaterScene world;
  world.Add(1.2f * kSquare, 1.8f * kSquare, 1.2f * kSquare, 1.4f * kSquare, -300.0f);
  world.Add(1.2f * kSquare, 1.8f * kSquare, 1.6f * kSquare, 1.9f * kSquare, -900.0f);  // further away
  const WaterReflectionCamera camera = Camera(1.5f * kSquare, 1000.0f, 1.05f * kSquare);
  WaterReflection reflection;
  ReflectionMapBlock block(nullptr);
  // The block's box starts empty.
  EXPECT_EQ(block.boundsMin[0], FLT_MAX);
  EXPECT_EQ(block.boundsMax[0], -FLT_MAX);
  EXPECT_EQ(block.boundsMax[3], -1.0f);
  Matrix projectionCopy;
  // A marker that Update has to overwrite with the camera's projection.
  projectionCopy.m[0] = 42.0f;
  reflection.Update(true, block, camera, *world.scene, 1.0f / 60.0f, false, &projectionCopy);
  EXPECT_EQ(projectionCopy.m[0], camera.matrices.projection.m[0]);
  ASSERT_TRUE(reflection.waterSeen);
  EXPECT_TRUE(reflection.levelKnown);
  EXPECT_EQ(reflection.reflectionLevel, -300);
  EXPECT_EQ(block.contribution, 1.0f);
  // The plane is y + 300 = 0: zero at the level itself and positive above it. The 25 units that
  // raise the mirror are not part of it.
  EXPECT_EQ(reflection.clipPlane[1], 1.0f);
  EXPECT_EQ(reflection.clipPlane[3], 300.0f);
  // The mirror lies 25 units above the level.
  EXPECT_FLOAT_EQ(reflection.reflectionMatrix.m[5], -1.0f);
  // Mirroring about y = -275 maps y to -550 - y, so the translation is -550 and an eye at 1000
  // lands at -1550.
  EXPECT_FLOAT_EQ(reflection.reflectionMatrix.m[13], 2.0f * (-300.0f + 25.0f));
  EXPECT_NEAR(reflection.mirroredEye.y, 2.0f * (-275.0f) - 1000.0f, 1e-2);
  EXPECT_NEAR(reflection.mirroredEye.x, camera.matrices.position[0], 1e-2);
  // The mirrored camera sits where the mirrored eye is and went into the block.
  EXPECT_NEAR(block.camera.position[1], reflection.mirroredEye.y, 0.5f);
  EXPECT_EQ(block.camera.viewProjection.m[0], reflection.mirroredCamera.viewProjection.m[0]);
  EXPECT_EQ(block.frustum.planes[0].a, reflection.mirroredFrustum.planes[0].a);
  // The water bounds always hold (0, 0, 0).
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(block.boundsMin[i], 0.0f);
    EXPECT_GE(block.boundsMax[i], 0.0f);
  }
  EXPECT_EQ(block.boundsMax[3], -1.0f);
}

TEST(WaterReflection, JumpsUpTo127AreTakenAtOnceLargerOnesFadeOutAndIn) {
  WaterScene world;
  WaterSurface& surface = world.Add(1.2f * kSquare, 1.8f * kSquare, 1.2f * kSquare, 1.4f * kSquare, -300.0f);
  const WaterReflectionCamera camera = Camera(1.5f * kSquare, 1000.0f, 1.05f * kSquare);
  WaterReflection reflection;
  ReflectionMapBlock block(nullptr);
  reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
  // The first level is taken at once, although -300 is more than 127 from the starting 0. The
  // limit applies to the changes that follow.
  EXPECT_EQ(reflection.reflectionLevel, -300);
  surface.height = -173.0f;  // exactly 127 up
  reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
  EXPECT_EQ(reflection.reflectionLevel, -173);
  EXPECT_EQ(reflection.fade, 1.0f);
  surface.height = -45.0f;  // 128 up: fade out over fadeSeconds, switch, fade in
  // Each update of 0.25 seconds moves the fade by 0.25. The fourth one reaches 0 and switches the
  // level in the same call; four more bring the fade back to 1, where it stays. Quarters are exact
  // in binary, so the values can be compared for equality.
  const float expectedFades[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  // Indexed by the same frame as the fades, so both arrays need the same length.
  const int32_t expectedLevels[] = {-173, -173, -173, -45, -45, -45, -45, -45, -45};
  for (size_t frame = 0; frame < std::size(expectedFades); ++frame) {
    reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
    EXPECT_EQ(reflection.fade, expectedFades[frame]) << frame;
    EXPECT_EQ(block.contribution, expectedFades[frame]) << frame;
    EXPECT_EQ(reflection.reflectionLevel, expectedLevels[frame]) << frame;
  }
  // At 60 frames a second, a fade-out takes about 60 frames.
  surface.height = 500.0f;
  int32_t frames = 0;
  // The loop ends when the level switches, at the bottom of the fade, so only the fade-out is
  // counted. 1/60 is not exact as a float, which is why one update more than 60 is accepted. The
  // cap of 100 ends the loop if the level never switches.
  while (reflection.reflectionLevel != 500 && frames < 100) {
    reflection.Update(true, block, camera, *world.scene, 1.0f / 60.0f, false, nullptr);
    ++frames;
  }
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 61);
}

TEST(WaterReflection, TiltedSurfacesSetNoLevelButGrowTheBounds) {
  WaterScene world;
  // The quaternion holds half the angle: 0.2 here is a turn of 0.4 radians, and 0.15 further down
  // is one of 0.3.
  const float tilted[4] = {std::sin(0.2f), 0.0f, 0.0f, std::cos(0.2f)};  // 22.9 degrees about x
  world.Add(1.2f * kSquare, 1.8f * kSquare, 1.2f * kSquare, 1.4f * kSquare, -300.0f, tilted);
  const WaterReflectionCamera camera = Camera(1.5f * kSquare, 1000.0f, 1.05f * kSquare);
  WaterReflection reflection;
  ReflectionMapBlock block(nullptr);
  reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
  EXPECT_TRUE(reflection.waterSeen);
  EXPECT_EQ(reflection.reflectionLevel, 0) << "the only surface is too steep";
  // An untouched box would give -FLT_MAX - FLT_MAX, so a positive width shows that the steep
  // surface was added.
  EXPECT_GT(block.boundsMax[0] - block.boundsMin[0], 0.0f);
  // Nearly flat (17 degrees) counts.
  world.surfaces[0]->orientation[0] = std::sin(0.15f);
  world.surfaces[0]->orientation[3] = std::cos(0.15f);
  // The update before left the level at 0, so -300 now counts as a jump and is not taken at once
  // as in the other tests.
  reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
  EXPECT_NE(reflection.targetFade, 1.0f) << "-300 is more than 127 from 0: a fade begins";
}

TEST(WaterReflection, WithoutTheFeatureOrWithoutWaterInViewNothingChanges) {
  WaterScene world;
  world.Add(1.2f * kSquare, 1.8f * kSquare, 1.2f * kSquare, 1.4f * kSquare, -300.0f);
  const WaterReflectionCamera camera = Camera(1.5f * kSquare, 1000.0f, 1.05f * kSquare);
  WaterReflection reflection;
  ReflectionMapBlock block(nullptr);
  // Differs from the empty box's -FLT_MAX, so a reset of the box would show.
  block.boundsMax[0] = 7.0f;
  Matrix copy;
  copy.m[0] = 42.0f;
  reflection.Update(false, block, camera, *world.scene, 0.25f, false, &copy);
  EXPECT_FALSE(reflection.waterSeen);
  EXPECT_FALSE(reflection.levelKnown);
  EXPECT_EQ(block.boundsMax[0], 7.0f) << "only the projection copy happens";
  EXPECT_EQ(copy.m[0], camera.matrices.projection.m[0]);

  reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
  // The checks for kept values below need this update to have set them, so a failure ends the test
  // here.
  ASSERT_EQ(reflection.reflectionLevel, -300);
  const float mirroredY = reflection.mirroredEye.y;
  // A camera far outside the scene's squares sees no water: the previous values stay.
  const WaterReflectionCamera away = Camera(40.0f * kSquare, 1000.0f, 40.0f * kSquare);
  reflection.Update(true, block, away, *world.scene, 0.25f, false, nullptr);
  // waterSeen tells about the latest update alone, while the mirrored eye and the level keep their
  // last values.
  EXPECT_FALSE(reflection.waterSeen);
  EXPECT_EQ(reflection.mirroredEye.y, mirroredY);
  EXPECT_EQ(reflection.reflectionLevel, -300);
  // Disabled water data is not water.
  world.water->enabled[1] = 0;
  // enabled[0] is still 1, so clearing enabled[1] is enough to switch the water off. The camera is
  // the one that saw the water earlier.
  reflection.Update(true, block, camera, *world.scene, 0.25f, false, nullptr);
  EXPECT_FALSE(reflection.waterSeen);
}

TEST(WaterReflection, ThreePlanesMeetInOnePoint) {
  Vector3 p;
  // A plane is a*x + b*y + c*z + d = 0, so {1, 0, 0, -3} lies at x = 3. The ASSERT keeps p from
  // being read when no point was found.
  ASSERT_TRUE(IntersectPlanes(Plane{1, 0, 0, -3}, Plane{0, 1, 0, -4}, Plane{0, 0, 1, -5}, p));
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 4);
  EXPECT_FLOAT_EQ(p.z, 5);
  // The planes x = 0 and x = 1 are parallel and share no point.
  EXPECT_FALSE(IntersectPlanes(Plane{1, 0, 0, 0}, Plane{1, 0, 0, -1}, Plane{0, 0, 1, 0}, p));
}

}  // namespace
}  // namespace hlx
