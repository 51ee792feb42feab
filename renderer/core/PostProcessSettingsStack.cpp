#include "renderer/core/PostProcessSettingsStack.h"

namespace hlx {

PostProcessSettingsStack::PostProcessSettingsStack(PostProcessChain& chain, PostSettingsTextureSource& textures)
    : chain_(chain), textures_(textures) {
  records_.reserve(1);
}

void PostProcessSettingsStack::Push(const PostProcessSettings& settings) {
  records_.push_back(settings);
  Apply(records_.back());
}

void PostProcessSettingsStack::Pop() {
  if (records_.size() < 2) return;
  records_.pop_back();
  Apply(records_.back());
}

void PostProcessSettingsStack::Reset(const PostProcessSettings& bottom) {
  records_.clear();
  Push(bottom);
}

void PostProcessSettingsStack::ReplaceBottom(const PostProcessSettings& bottom) {
  if (records_.empty()) {
    Push(bottom);
    return;
  }
  records_.front() = bottom;
  if (records_.size() == 1) Apply(records_.front());
}

void PostProcessSettingsStack::Apply(const PostProcessSettings& settings) {
  // 1. The chain's own values.
  chain_.settings = settings.chain;
  // 2. Tone mapping and bloom.
  ApplyColourGrading(settings.colourGrading);
  // 3-6. The other kinds, each into the first effect of its kind.
  if (auto* fxaa = chain_.Find<FxaaEffect>(kEffectKindFxaa)) {
    fxaa->enabled = settings.fxaa.enabled;
    fxaa->BuildProgram(settings.fxaa.preset);
  }
  if (auto* outline = chain_.Find<OutlineAndShadowEffect>(kEffectKindOutlineAndShadow)) {
    outline->enabled = settings.outline.enabled;
    outline->innerLayers = settings.outline.innerLayers;
    outline->layerWidth = settings.outline.layerWidth;
    outline->outlineColour = settings.outline.outlineColour;
  }
  if (auto* cube = chain_.Find<CubemapToEquirectangularEffect>(kEffectKindCubemapToEquirectangular)) {
    cube->enabled = settings.cubeMap.enabled;
  }
  if (auto* dof = chain_.Find<DepthOfFieldEffect>(kEffectKindDepthOfField)) {
    dof->enabled = settings.depthOfField.enabled;
    dof->settings = settings.depthOfField.values;
  }
}

void PostProcessSettingsStack::SetColourRemaps(const ColourRemap (&remaps)[3]) {
  if (records_.empty()) return;
  ToneMapSettings& top = records_.back().colourGrading;
  bool tablesChanged = false;
  bool weightsChanged = false;
  for (int i = 0; i < 3; ++i) {
    tablesChanged = tablesChanged || top.remaps[i].textureId != remaps[i].textureId;
    weightsChanged = weightsChanged || top.remaps[i].weight != remaps[i].weight;
    top.remaps[i] = remaps[i];
  }
  if (tablesChanged) {
    ApplyColourGrading(top);
    return;
  }
  auto* effect = chain_.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  if (effect == nullptr) return;
  if (weightsChanged) {
    for (int i = 0; i < 3; ++i) effect->settings.remaps[i].weight = remaps[i].weight;
  }
  // A table still loading when its slot was set is asked for again, so the
  // grading does not stay on the identity table once it has arrived.
  for (int i = 0; i < 3; ++i) {
    if (remaps[i].textureId >= 0 && effect->remapTextures[i] == nullptr) {
      effect->remapTextures[i] = textures_.RemapTexture(remaps[i].textureId, top.volumeLuts);
    }
  }
}

void PostProcessSettingsStack::SetChainSettings(const PostChainSettings& settings) {
  if (records_.empty()) return;
  records_.back().chain = settings;
  chain_.settings = settings;
}

void PostProcessSettingsStack::ApplyColourGrading(const ToneMapSettings& block) {
  auto* effect = chain_.Find<ToneMapBloomEffect>(kEffectKindToneMapBloom);
  if (effect == nullptr) return;
  // A variant is built only for a combination neither in the effect's cache
  // nor the one it has now. The tables go first: which of them are loaded
  // decides whether the variant looks them up at all.
  const uint64_t before = effect->CompositeSettings().ProgramKey();
  effect->settings = block;
  // The remap tables, replaced on every apply.
  for (int i = 0; i < 3; ++i) {
    const ColourRemap& remap = block.remaps[i];
    effect->remapTextures[i] = remap.textureId >= 0 ? textures_.RemapTexture(remap.textureId, block.volumeLuts) : nullptr;
  }
  const uint64_t key = effect->CompositeSettings().ProgramKey();
  if (effect->programs.count(key) == 0 && key != before) {
    effect->CompositeProgram();
    ++programsBuilt_;
    if (effect->identityLutVolume != block.volumeLuts) effect->BuildIdentityLut();
  }
}

}  // namespace hlx
