// Running a view's passes: the two pass phases of drawing a view, after its
// renderables submitted their draw records into the draw lists.
//
// SetUpViewPasses calls Prepare of every selected pass in list order; the
// caller then writes the view's transforms into the view-transform uniform
// block, so every pass has seen complete draw lists and the block holds the
// last view set up. RunViewPasses gives each
// selected pass a fresh pipeline-state descriptor and calls Begin, Execute
// and End on it, after appending the pass's id to the view's run log when
// the view has one. A mask of 0 selects every pass; otherwise a pass takes part
// when bit (id & 31) is set, the mask being read afresh for each pass. Main
// thread only; nothing is allocated per pass.
#pragma once

#include <cstdint>

#include "model/draw/DrawProgram.h"

namespace hlx {

class DrawQueueTable;
class EffectDefineSet;
class RenderContext;
class SceneRenderer;

bool PassSelected(const RenderPassBase& pass, const uint32_t* mask);

void SetUpViewPasses(RenderView& view, SceneRenderer* renderer, DrawQueueTable& lists, EffectDefineSet* defines,
                     const uint32_t* mask);

void RunViewPasses(RenderView& view, SceneRenderer* renderer, RenderContext* context, DrawQueueTable& lists,
                   EffectDefineSet* defines, const uint32_t* mask);

}  // namespace hlx
