// SceneDrawContext: what a draw record of the scene receives from the pass
// that runs it, besides the pipeline state - the renderer, the frame's
// effect defines, the view and the pass id. The pass builds one on its
// stack for each sub-list it draws and hands its address through
// QueueDrawArguments::scene.
#pragma once

#include <cstdint>

#include "model/draw/DrawQueueTable.h"

namespace hlx {

class EffectDefineSet;
class PipelineState;
class SceneRenderer;
struct RenderView;

struct SceneDrawContext {
  SceneRenderer* renderer = nullptr;
  EffectDefineSet* defines = nullptr;
  RenderView* view = nullptr;
  int32_t passId = 0;
};

// The renderer's queue renderer, which draws the model records of the
// passes (null without a renderer).
DrawQueueRenderer* SceneQueueRenderer(SceneRenderer* renderer);

// The arguments of one sub-list's draws: `state` and the context.
inline QueueDrawArguments MakePassArguments(PipelineState& state, const SceneDrawContext& context) {
  QueueDrawArguments arguments;
  arguments.renderer = SceneQueueRenderer(context.renderer);
  arguments.pipelineState = &state;
  arguments.passKind = static_cast<uint32_t>(context.passId);
  arguments.scene = &context;
  return arguments;
}

}  // namespace hlx
