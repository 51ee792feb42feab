// Running a view's passes: the mask selects passes by (id & 31), every
// Prepare runs before any Begin, and each pass runs Begin, Execute and End
// in turn; the view-transform data comes back for the uploaded block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/passes/DrawListTable.h"
#include "render/passes/RenderPassBase.h"
#include "render/views/ViewPasses.h"

namespace hlx {
namespace {

class TracePass : public RenderPassBase {
 public:
  TracePass(int32_t id, std::vector<std::string>& trace) : RenderPassBase(id), trace_(trace) {}
  void Prepare(SceneRenderer*, EffectDefineSet*, RenderView&, DrawListTable&) override { Log("prepare"); }
  void Begin(PipelineState&, RenderContext*, EffectDefineSet*, RenderView&, DrawListTable&) override { Log("begin"); }
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawListTable&) override {
    Log("execute");
  }
  void End(PipelineState&, RenderContext*, EffectDefineSet*, DrawListTable&) override { Log("end"); }

 private:
  void Log(const char* what) { trace_.push_back(std::string(what) + " " + std::to_string(passId)); }
  std::vector<std::string>& trace_;
};

TEST(ViewPasses, MaskSelectsPassesAndPhasesKeepTheirOrder) {
  std::vector<std::string> trace;
  TracePass geometry(2, trace), forward(3, trace), occlusion(8, trace), high(35, trace);
  RenderView view;
  RenderView::Reset(view);
  for (RenderPassBase* pass : std::initializer_list<RenderPassBase*>{&geometry, &forward, &occlusion, &high}) {
    RenderView::AddPass(view, pass);
  }
  DrawListTable lists;
  struct Case {
    uint32_t mask;
    std::vector<int> ids;
  };
  const Case cases[] = {{0, {2, 3, 8, 35}}, {0x100, {8}}, {4, {2}}, {1u << 3, {3, 35}}, {0x80, {}}};
  for (const Case& c : cases) {
    trace.clear();
    SetUpViewPasses(view, nullptr, lists, nullptr, &c.mask);
    RunViewPasses(view, nullptr, nullptr, lists, nullptr, &c.mask);
    std::vector<std::string> expected;
    for (int id : c.ids) expected.push_back("prepare " + std::to_string(id));
    for (int id : c.ids) {
      for (const char* phase : {"begin ", "execute ", "end "}) expected.push_back(phase + std::to_string(id));
    }
    EXPECT_EQ(trace, expected) << "mask " << c.mask;
  }
  RenderView::Release(view);
}

TEST(ViewPasses, ViewWithoutPassesStillGivesItsTransforms) {
  RenderView view;
  RenderView::Reset(view);
  view.camera.position[0] = 7.0f;
  view.camera.view.m[12] = -7.0f;  // a camera moved to x = 7
  DrawListTable lists;
  const uint32_t mask = 0;
  const ViewTransformsData data = SetUpViewPasses(view, nullptr, lists, nullptr, &mask);
  EXPECT_FLOAT_EQ(data.matrices.position[0], 7.0f);
  EXPECT_FLOAT_EQ(data.matrices.viewProjection.m[12], -7.0f);
}

}  // namespace
}  // namespace hlx
