// SpriteOutlinePass: the sprite post pass of the object-sprite renderer,
// run through the renderer's post-process chain. For the length of one run
// the chain does the outline and shadow alone: every other effect is off,
// the outline effect takes the sprite's layers (one inner layer per outline
// mode step) and its shadow colour; afterwards every effect is as it was.
//
// The chain reads a copy of the picture (a pooled target with the sprite
// target's description) and writes the sprite target, so no pass samples
// the texture it draws into. Main thread only.
#pragma once

#include <cstdint>

#include "model/sprite/ObjectSpriteRenderer.h"

namespace hlx {

class PostProcessChain;

class SpriteOutlinePass final : public SpritePostPass {
 public:
  explicit SpriteOutlinePass(PostProcessChain& chain) : chain_(chain) {}
  void Run(RenderContext& context, RenderTarget& target, uint8_t outlineMode, uint32_t shadowColour) override;
  PostProcessChain& Chain() const { return chain_; }

 private:
  PostProcessChain& chain_;
};

}  // namespace hlx
