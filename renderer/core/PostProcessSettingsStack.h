// PostProcessSettings and PostProcessSettingsStack: what the effects of a
// view's post-process chain do in a frame, and the stack of such records
// that code pushes while it needs other settings (off-screen model drawing,
// the scene pass) and pops afterwards.
//
// Applying a record copies the chain's timed values into the chain and the
// values of each effect kind into the first effect of that kind (kinds the
// chain lacks are skipped). For tone mapping and bloom it also picks the
// composite program variant of the block from the effect's own cache, builds
// it only when the combination is new, rebuilds the identity look-up table
// when a new variant changes between 2-D and 3-D tables, and fetches the
// colour-remap tables through the host.
//
// The bottom record is never popped. Ownership: the stack belongs to the
// view (the renderer) and refers to its chain, which outlives it; the host
// outlives both. Threads: main thread only, with the GL context current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"

namespace hlx {

class GlTexture;

// Where the colour-remap tables come from (the texture manager).
class PostSettingsTextureSource {
 public:
  virtual ~PostSettingsTextureSource() = default;
  // The table of an encoded image id, as a 3-D texture when `volume` is set;
  // null while it is not loaded.
  virtual std::shared_ptr<GlTexture> RemapTexture(int32_t id, bool volume) = 0;
};

struct PostFxaaSettings {
  bool enabled = false;
  int32_t preset = 0;
};

struct PostOutlineSettings {
  bool enabled = false;
  int32_t innerLayers = 0;
  int32_t layerWidth = 1;
  uint32_t outlineColour = 0;
};

struct PostCubeMapSettings {
  bool enabled = false;
};

struct PostDepthOfFieldSettings {
  bool enabled = false;
  DepthOfFieldSettings values;
};

struct PostProcessSettings {
  uint8_t leading = 0;
  PostChainSettings chain = PostChainSettings::Defaults();
  ToneMapSettings colourGrading;
  PostFxaaSettings fxaa;
  PostOutlineSettings outline;
  PostCubeMapSettings cubeMap;
  PostDepthOfFieldSettings depthOfField;
};

class PostProcessSettingsStack {
 public:
  PostProcessSettingsStack(PostProcessChain& chain, PostSettingsTextureSource& textures);

  // Appends a copy of `settings` and applies it.
  void Push(const PostProcessSettings& settings);
  // Removes the top record and applies the new top; nothing when only the
  // bottom record is left.
  void Pop();
  // Empties the stack down to nothing and pushes `bottom`.
  void Reset(const PostProcessSettings& bottom);
  // Pushes the values of `settings` into the chain's effects.
  void Apply(const PostProcessSettings& settings);
  // Replaces the bottom record; applied at once when it is also the top
  // (a pushed record keeps the chain until it is popped).
  void ReplaceBottom(const PostProcessSettings& bottom);
  const PostProcessSettings& Bottom() const { return records_.front(); }
  // Replaces the colour-remap slots of the top record and passes them on to
  // the tone-map effect: a change of a slot's table reloads the tables (and
  // may pick another composite program); a change of weights alone only
  // moves the weights, so a blend between tables costs nothing per frame;
  // a table that was not loaded yet is asked for again.
  void SetColourRemaps(const ColourRemap (&remaps)[3]);
  // Replaces the chain's own values of the top record and hands them to the
  // chain.
  void SetChainSettings(const PostChainSettings& settings);

  size_t Size() const { return records_.size(); }
  const PostProcessSettings& Top() const { return records_.back(); }
  // Composite programs built by Apply so far (variants found in the cache
  // do not count).
  int32_t ProgramsBuilt() const { return programsBuilt_; }

 private:
  void ApplyColourGrading(const ToneMapSettings& block);

  PostProcessChain& chain_;
  PostSettingsTextureSource& textures_;
  std::vector<PostProcessSettings> records_;
  int32_t programsBuilt_ = 0;
};

}  // namespace hlx
