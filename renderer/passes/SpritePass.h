// SpritePass: the scene renderer's pass for the interface's off-screen model
// sprites - the item icons and the models of interface model components.
// A sprite's view lists this pass alone; the model files its records into
// the pass's block (kind 3) of the sprite's own table (built with
// kSpriteTableOverrides), and the pass, run like every other pass of a view
// (SetUpViewPasses, RunViewPasses), draws that block into the view's target
// over its viewports.
//
// The sprite's caller binds, sizes and clears its target (the view's clear
// flags stay 0 then); the pass draws slots 0 to 9 in order, each sorted by
// key, depth-tested and written with the default depth state and without
// face culling, so a model seen from any side shows its faces.
//
// Owned by the scene renderer (spritePass), made at its construction; it
// holds no GPU object of its own. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/passes/RenderPassBase.h"

namespace hlx {

class SpritePass final : public RenderPassBase {
 public:
  // The table block sprite records are filed into and drawn from.
  static constexpr int32_t kPassKind = 3;

  SpritePass() : RenderPassBase(kPassKind) {}

  void Begin(PipelineState& state, RenderContext* context, EffectDefineSet* defines, RenderView& view,
             DrawQueueTable& lists) override;
  void Execute(SceneRenderer* renderer, PipelineState& state, EffectDefineSet* defines, RenderView& view,
               DrawQueueTable& lists) override;

  // What the last Execute did (diagnostics and tests): the records the
  // block held, the block's room (the smallest capacity of its ten queues)
  // and the table drawn from (gone once the sprite is drawn: compare only).
  struct LastRun {
    uint64_t executions = 0;
    size_t queued = 0;
    size_t reserved = 0;
    const DrawQueueTable* table = nullptr;
  } lastRun;
};

}  // namespace hlx
