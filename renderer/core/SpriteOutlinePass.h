// SpriteOutlinePass: the post pass of interface model sprites (the object
// sprites of item icons and the renders of model components), run through
// the renderer's post-process chain. For the length of one run the pass
// pushes its own record on the renderer's settings stack, a copy of the
// record in force in which the chain does two things alone: the output curve
// of the tone-map effect (no tone mapping, bloom or colour grading: the
// sprite's linear light back to display colours) and, when asked, the
// outline and shadow (one inner layer per outline mode step, the sprite's
// shadow colour); every other effect is off. The pop afterwards applies the
// world's record again, which the run never changed.
//
// The chain reads a copy of the picture, or of the part of it a caller
// names (a pooled target of that size), and writes that part of the sprite
// target, so no pass samples the texture it draws into. Main thread only.
#pragma once

#include <cstdint>

#include "model/sprite/ObjectSpriteRenderer.h"

namespace hlx {

class PostProcessChain;
class PostProcessSettingsStack;
struct PostProcessSettings;

class SpriteOutlinePass final : public SpritePostPass {
 public:
  // `settings` is the stack over `chain` (the renderer's pair).
  SpriteOutlinePass(PostProcessChain& chain, PostProcessSettingsStack& settings) : chain_(chain), settings_(settings) {}
  void Run(RenderContext& context, RenderTarget& target, uint8_t outlineMode, uint32_t shadowColour,
           const Viewport* region) override;
  // Through the chain's blit over its full-screen strip.
  bool Composite(RenderContext& context, RenderTarget& over, RenderTarget& target) override;
  PostProcessChain& Chain() const { return chain_; }
  PostProcessSettingsStack& Settings() const { return settings_; }
  // The record a run pushes over `current` (the record in force).
  static PostProcessSettings SpriteRecord(const PostProcessSettings& current, uint8_t outlineMode,
                                          uint32_t shadowColour);

 private:
  PostProcessChain& chain_;
  PostProcessSettingsStack& settings_;
};

}  // namespace hlx
