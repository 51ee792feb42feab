// The scene view's visibility step on Mesa: with a real renderer (whose
// thread pool runs the walk) and a scene of the scene manager, the main view
// fills the scene's visible entries with the drawable nodes under the
// scene's root in front of the camera - nothing behind it, nothing that does
// not draw - keeps the entries' storage from frame to frame, and collects
// nothing without a scene; and the frame's drawing asks exactly the nodes
// that walk accepted for their models.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "lighting/scene/SceneManager.h"
#include "model/node/TransformNode.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "scene/node/SceneNode.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"

namespace hlx::test {
namespace {

class CollectMarker final : public SceneNode {
 public:
  CollectMarker(TransformNode* t, bool drawable) : SceneNode(t, SharedRef<SceneOwner>(), 1, 0), drawable_(drawable) {}
  bool IsDrawable() override { return drawable_; }
  // Asked on the renderer's pool workers while the frame's items are built.
  void BuildRenderItem(const ItemPass&, RenderItem&) override { itemsAsked.fetch_add(1); }

  std::atomic<int32_t> itemsAsked{0};

 private:
  bool drawable_;
};

class SceneViewCollect : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    host.windowed = false;
    renderer = std::make_unique<SceneRenderer>(MakeSetup(4));
    scenes = std::make_unique<SceneManager>();
    scene = scenes->CreateScene(nullptr, 0, 0, 1, 1).get();
    // The camera at (0, 1000, 0) looks along +z.
    Matrix view;
    LookAtMatrix(view, Vector3(0.0f, 1000.0f, 0.0f), Vector3(0.0f, 1000.0f, 10000.0f), Vector3(0.0f, 1.0f, 0.0f),
                 0.0f);
    ViewMatrices::FromViewProjection(camera, view, WorldViewFrame::Perspective(1.0f, 1.0f, 50.0f, 100000.0f));
    viewport.width = 640;
    viewport.height = 480;
  }
  void TearDown() override {
    scenes.reset();
    markers.clear();
    SceneRendererGlTest::TearDown();
  }

  // A node with a box of 200 units around (x, y, z) under parent.
  CollectMarker* Add(const std::string& name, TransformNode* parent, float x, float y, float z, bool drawable) {
    TransformNode* t = TransformNode::Create(0);
    TransformNode::SetLocalBounds(t, Aabb({x - 100.0f, y - 100.0f, z - 100.0f}, {x + 100.0f, y + 100.0f, z + 100.0f}));
    auto marker = std::make_unique<CollectMarker>(t, drawable);
    marker->ownsTransform = true;
    TransformNode::AddChild(parent, t);
    CollectMarker* out = marker.get();
    names[out] = name;
    markers.push_back(std::move(marker));
    return out;
  }

  std::set<std::string> Collected() {
    std::set<std::string> out;
    for (const VisibleEntry& entry : scene->viewState.visible) out.insert(names[entry.component]);
    return out;
  }

  std::unique_ptr<SceneManager> scenes;
  Scene* scene = nullptr;
  ViewMatrices camera;
  Viewport viewport;
  std::vector<std::unique_ptr<CollectMarker>> markers;
  std::map<const SceneNode*, std::string> names;
};

TEST_F(SceneViewCollect, MainViewCollectsTheDrawableNodesInFrontOfTheCamera) {
  CollectMarker* front = Add("front", scene->root, 0.0f, 1000.0f, 5000.0f, true);
  Add("behind", scene->root, 0.0f, 1000.0f, -5000.0f, true);
  Add("aside", scene->root, 90000.0f, 1000.0f, 5000.0f, true);
  Add("hidden", scene->root, 0.0f, 1000.0f, 6000.0f, false);
  // A group without a box of its own is walked into.
  TransformNode* group = TransformNode::Create(TransformNode::kInlineChildren);
  TransformNode::AddChild(scene->root, group);
  Add("grouped", group, 200.0f, 900.0f, 8000.0f, true);

  SceneView sceneView(renderer.get());
  sceneView.scene = scene;
  RenderView view;
  SceneView::BuildMainView(view, camera, viewport, 0);
  SceneView::CollectVisibleEntries(sceneView, view, 7, SceneView::VisibilityClass(-1));
  EXPECT_EQ(Collected(), (std::set<std::string>{"front", "grouped"}));
  EXPECT_EQ(front->transform->viewStamps[1], 7) << "the main view stamps what it saw";
  for (const VisibleEntry& entry : scene->viewState.visible) {
    ASSERT_NE(entry.worldTransform, nullptr);
    EXPECT_EQ(entry.worldTransform, &entry.component->transform->world);
  }

  // The next frame empties the entries first and keeps their storage.
  const size_t capacity = scene->viewState.visible.capacity();
  front->transform->position[2] = -20000.0f;
  TransformNode::MarkDirty(front->transform);
  SceneView::CollectVisibleEntries(sceneView, view, 8, 1);
  EXPECT_EQ(Collected(), (std::set<std::string>{"grouped"}));
  EXPECT_EQ(scene->viewState.visible.capacity(), capacity);

  // Without a scene nothing is collected (and nothing is touched).
  sceneView.scene = nullptr;
  SceneView::CollectVisibleEntries(sceneView, view, 9, 1);
  EXPECT_EQ(Collected(), (std::set<std::string>{"grouped"}));
  RenderView::Release(view);

  TransformNode::RemoveChild(scene->root, group);
  while (group->ChildCount() > 0) TransformNode::RemoveChild(group, group->Child(0));
  TransformNode::Destroy(group);
}

TEST_F(SceneViewCollect, RenderRunsTheVisibilityStepForTheMainCamera) {
  Add("front", scene->root, 0.0f, 1000.0f, 5000.0f, true);
  Add("behind", scene->root, 0.0f, 1000.0f, -5000.0f, true);
  SceneView sceneView(renderer.get());
  sceneView.scene = scene;
  EffectDefineSet defines;
  SceneView::Render(sceneView, nullptr, nullptr, 3, -1, defines, camera, viewport, 0);
  EXPECT_EQ(Collected(), (std::set<std::string>{"front"}));
  // A view kind outside the nine kinds collects nothing.
  SceneView::Render(sceneView, nullptr, nullptr, 4, 12, defines, camera, viewport, 0);
  EXPECT_TRUE(scene->viewState.visible.empty());
}

// The frame's drawing goes through the one walk: the nodes whose models
// the main draw asks for are exactly those the visibility walk accepted
// and marked with the frame's mark - not the node behind the camera, not
// the one that does not draw, and a grouped node only through its group.
TEST_F(SceneViewCollect, TheMainDrawAsksOnlyTheNodesTheWalkAccepted) {
  ASSERT_TRUE(renderer->modelBatches) << "no model renderer to draw with";
  CollectMarker* front = Add("front", scene->root, 0.0f, 1000.0f, 5000.0f, true);
  CollectMarker* behind = Add("behind", scene->root, 0.0f, 1000.0f, -5000.0f, true);
  CollectMarker* hidden = Add("hidden", scene->root, 0.0f, 1000.0f, 6000.0f, false);
  TransformNode* group = TransformNode::Create(TransformNode::kInlineChildren);
  TransformNode::AddChild(scene->root, group);
  CollectMarker* grouped = Add("grouped", group, 200.0f, 900.0f, 8000.0f, true);

  SceneView sceneView(renderer.get());
  sceneView.scene = scene;
  EffectDefineSet defines;
  const uint64_t askedBefore = renderer->modelBatches->nodesAsked;
  SceneView::Render(sceneView, nullptr, nullptr, 21, -1, defines, camera, viewport, 0);
  ASSERT_EQ(Collected(), (std::set<std::string>{"front", "grouped"}));
  std::set<std::string> asked;
  for (const auto& marker : markers) {
    if (marker->itemsAsked.load() > 0) asked.insert(names[marker.get()]);
  }
  EXPECT_EQ(asked, Collected());
  EXPECT_GE(renderer->modelBatches->nodesAsked - askedBefore, 2u);
  for (CollectMarker* marker : {front, grouped}) EXPECT_EQ(marker->transform->viewStamps[1], 21);
  EXPECT_EQ(group->viewStamps[1], 21) << "the group the walk entered";
  for (CollectMarker* marker : {behind, hidden}) EXPECT_NE(marker->transform->viewStamps[1], 21);

  TransformNode::RemoveChild(scene->root, group);
  while (group->ChildCount() > 0) TransformNode::RemoveChild(group, group->Child(0));
  TransformNode::Destroy(group);
}

}  // namespace
}  // namespace hlx::test
