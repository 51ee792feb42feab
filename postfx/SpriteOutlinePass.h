// SpriteOutlinePass: the post pass of interface model sprites (the object
// sprites of item icons and the renders of model components), run through
// the renderer's post-process chain. For the length of one run the chain
// does two things alone: the output curve of the tone-map effect (no tone
// mapping, bloom or colour grading: the sprite's linear light back to
// display colours) and, when asked, the outline and shadow (one inner layer
// per outline mode step, the sprite's shadow colour); every other effect is
// off. Afterwards every effect and setting is as it was.
//
// The chain reads a copy of the picture, or of the part of it a caller
// names (a pooled target of that size), and writes that part of the sprite
// target, so no pass samples the texture it draws into. Main thread only.
#pragma once

#include <cstdint>

#include "model/sprite/ObjectSpriteRenderer.h"

namespace hlx {

class PostProcessChain;

class SpriteOutlinePass final : public SpritePostPass {
 public:
  explicit SpriteOutlinePass(PostProcessChain& chain) : chain_(chain) {}
  void Run(RenderContext& context, RenderTarget& target, uint8_t outlineMode, uint32_t shadowColour,
           const Viewport* region) override;
  // Through the chain's blit over its full-screen strip.
  bool Composite(RenderContext& context, RenderTarget& over, RenderTarget& target) override;
  PostProcessChain& Chain() const { return chain_; }

 private:
  PostProcessChain& chain_;
};

}  // namespace hlx
