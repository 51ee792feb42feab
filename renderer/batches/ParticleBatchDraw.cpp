// The draw of a particle batch set: the pass's material slot, the define
// blocks, the atlas and the pass's fixed states, then the quads in chunks
// through the particle geometry's stream.
#include <cmath>
#include <cstring>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/batches/ParticleGeometry.h"

namespace hlx {

namespace {

// These are positions in the preset tables of DefaultRenderStates: the first two pick from
// depthStencil, the last from blend. They must follow any reordering of those tables.
constexpr uint32_t kDepthLessNoWrite = 4;
constexpr uint32_t kDepthLessEqualNoWrite = 7;
constexpr uint32_t kBlendMultiplyRed = 5;

}  // namespace

// The program must be the one the state draws with, since the uniform locations are looked up in
// it by name. Without a lease, an atlas texture or an atlas unit nothing is set, and the state
// keeps the bindings it had.
void BindParticleAtlas(PipelineState& state, ShaderProgram& program, const SharedRef<MaterialLease>& lease,
                       int32_t atlasUnit, int32_t settingsUnit) {
  if (!lease || !lease->atlas || atlasUnit == -1) return;
  MaterialTextureAtlas& atlas = *lease->atlas;
  if (atlas.AtlasTexture().name == 0 || atlas.AtlasSize() == 0) return;
  const uint32_t levels = static_cast<uint32_t>(atlas.AtlasTexture().levelCount);
  const float size = static_cast<float>(atlas.AtlasSize());
  // M is the divisor of the atlas edge: a size of 2048 with M at 8 gives cells of 256 texels. An M
  // of 0 counts as 1 here, which avoids a division by zero.
  const float cell = size / static_cast<float>(atlas.M() > 0 ? atlas.M() : 1);
  program.SetUniformFloat4At(RenderContext::FindUniform(program, "uAtlasMeta"), static_cast<float>(atlas.M()), cell,
                             1.0f / size, static_cast<float>(levels - 1u));
  // Only a program that looks a data texel up has the flag (the particles'
  // programs do not): the others skip the value and the leased materials' walk.
  if (const int32_t onlyFlatAt = RenderContext::FindUniform(program, "uAtlasOnlyFlatData"); onlyFlatAt >= 0) {
    float flat[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The lease is asked only once the atlas has delivered a flat texel; otherwise the flag goes
    // out as 0.
    const bool onlyFlat = atlas.FlatDataTexel(flat) && lease->ReadsOnlyFlatData();
    program.SetUniformFloat4At(RenderContext::FindUniform(program, "uAtlasFlatData"), flat[0], flat[1], flat[2],
                               flat[3]);
    RenderContext::SetUniform1f(program, onlyFlatAt, onlyFlat ? 1.0f : 0.0f);
  }
  RenderStateBlock& render = state.GetRenderState();
  render.AddTextureBinding(atlasUnit, &atlas.AtlasTexture(), RenderContext::FindUniform(program, "uTextureAtlas"),
                           nullptr, 1);
  render.AddTextureBinding(settingsUnit, &atlas.SettingsTexture(),
                           RenderContext::FindUniform(program, "uTextureAtlasSettings"), nullptr, 1);
}

namespace {

// Draws the quads waiting in the staging array and empties it. The counter is zeroed before the
// upload, so a failed upload drops this chunk and the caller still writes its next quad at the
// front of the array.
void Flush(RenderContext& context, PipelineState& state, ParticleGeometry& geometry, uint32_t& pending) {
  const uint32_t quads = pending;
  pending = 0;
  const IndexBuffer* block = quads > 0 ? geometry.Upload(quads) : nullptr;
  if (quads > 0 && (block == nullptr || geometry.quadIndices == nullptr)) return;
  if (block != nullptr) {
    VertexInputState& input = state.GetVertexInput();
    input.SetVertexBuffer(&geometry.Layout(), block);
    input.SetIndexBuffer(geometry.quadIndices);
  }
  if (quads == 0) return;
  // Each quad takes six indices, so 100 quads draw 600. Quads beyond what quadIndices covers must
  // not be pending.
  context.DrawIndexed(state, 0, static_cast<int32_t>(quads * 6));
  geometry.drawCount += 1;
}

}  // namespace

// Relies on the submission having prepared the pass's slot; a slot that is not ready draws
// nothing. The passed pipeline state is copied, so the program, bindings and presets set below go
// into this draw's own state.
void ParticleBatchSet::Draw(const QueueDrawArguments& arguments) {
  const uint32_t pass = arguments.passKind;
  if (pass >= kPassSlots || registry == nullptr || registry->geometry == nullptr ||
      registry->renderContext == nullptr) {
    return;
  }
  MaterialSlot& slot = material.slots[pass];
  if (!slot.Ready()) return;
  RenderContext& context = *registry->renderContext;
  ParticleGeometry& geometry = *registry->geometry;
  ShaderProgram& program = slot.program->program;

  PipelineState state;
  if (arguments.pipelineState != nullptr) state.CopyFrom(*arguments.pipelineState);
  RenderStateBlock& render = state.GetRenderState();
  render.program = &program;
  context.SetProgram(&program);

  EffectDefineSet* defines = registry->defines;
  if (slot.effective.Has(kViewportmap)) {
    if (auto* maps = defines != nullptr ? defines->BlockAs<ViewportMapBlock>(kViewportmap) : nullptr) {
      maps->Touch(viewportMapId, SteadyMilliseconds());
    }
    // The clock is wrapped into 0 to 65535 before it becomes a float, because larger values would
    // lose the fractions animation needs: 70000 seconds become 4465, and -10 become 65525. Near
    // the upper end a float still resolves 1/256 of a second.
    double seconds = registry->frameSeconds;
    if (!std::isfinite(seconds)) seconds = 0.0;
    seconds = std::fmod(seconds, 65535.0);
    if (seconds < 0.0) seconds += 65535.0;
    program.SetUniformFloatAt(RenderContext::FindUniform(program, "uTextureAnimationTime"),
                              static_cast<float>(seconds));
  }
  if (defines != nullptr) defines->ApplyBindings(state, context, *slot.program, slot.effective);
  BindParticleAtlas(state, program, atlas, geometry.atlasUnit, geometry.settingsUnit);
  if (slot.effective.Has(kSoftParticles)) {
    program.SetUniformFloatAt(RenderContext::FindUniform(program, "uParticleInvSoftScale"),
                              1.0f / softParticleDistance);
  }
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  // The presets replace what the caller's state brought. In the shadow pass that happens only
  // while translucent shadows are requested; otherwise the copied states stand.
  if (pass == kParticleShadowPass) {
    if (defines != nullptr && defines->IsRequested(kTranslucentShadows)) {
      render.blend = &presets.blend[kBlendMultiplyRed];
      render.depthStencil = &presets.depthStencil[kDepthLessEqualNoWrite];
    }
  } else if (pass == kParticleReflectionPass || pass == kParticleForwardPass) {
    render.depthStencil = &presets.depthStencil[kDepthLessNoWrite];
  }

  uint32_t pending = 0;
  uint8_t* staging = geometry.Staging();
  for (const ParticleEmitter& emitter : emitters) {
    if (emitter.hidden != 0) continue;
    const uint64_t count = emitter.particles.size();
    // Flushing ahead of an emitter that would pass the limit keeps its quads together in one chunk
    // where they fit. The count includes particles skipped below, so a chunk may end earlier than
    // its quads require. With nothing pending the call does nothing.
    if (pending + count > ParticleGeometry::kFlushQuads) Flush(context, state, geometry, pending);
    for (const Particle& p : emitter.particles) {
      // Written as a negation so that a NaN size is skipped along with sizes of 1 or less.
      if (!(p.size > 1.0f)) continue;
      // An emitter holds at most one particle more than the staging array's
      // flush limit; anything beyond the array waits for the next chunk.
      if (pending >= ParticleGeometry::kStagingQuads) Flush(context, state, geometry, pending);
      // Quads keep the order OrderFor gave the particles, farthest first within an emitter;
      // emitters themselves follow one another in list order.
      WriteParticleQuad(staging + static_cast<size_t>(pending) * ParticleGeometry::kQuadBytes, p,
                        emitter.settingsSlot);
      pending += 1;
    }
  }
  if (pending > 0) Flush(context, state, geometry, pending);
  state.Release();
}

}  // namespace hlx
