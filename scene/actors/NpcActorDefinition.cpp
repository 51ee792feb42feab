#include "scene/actors/Actor.h"
#include "scene/actors/EmitterSound.h"
#include "model/node/TransformNode.h"

namespace hlx {

namespace {

// The voice kind (and stop key) of an NPC's ambient and movement sounds.
constexpr int32_t kNpcMovementSoundKind = 13;

}  // namespace

void NpcActor::ReleaseModels() {
  Actor::ReleaseModels();
  model.Reset();
  boundsDirty = 1;
}

void NpcActor::DropDefinition() {
  hasDefinition = false;
  soundDefinition = NpcSoundDefinition{};
  highlightDefinition = NpcHighlightDefinition{};
  hasFixedBounds = false;
  highlight.categoryExpiry = 0;
}

void NpcActor::UpdateBounds(bool animationReady) {
  if (boundsDirty == 0 || transform == nullptr) return;
  if (hasDefinition && hasFixedBounds) {
    TransformNode::SetLocalBounds(transform, fixedBounds);
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() | 0x80));
    boundsDirty = 0;
    return;
  }
  if (animationReady && model.model) {
    TransformNode::SetLocalBounds(transform, model.model->bounds);
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() | 0x80));
    boundsDirty = 0;
    return;
  }
  // Until the model shows, the box of its size; asked again next time.
  TransformNode::SetLocalBounds(transform, NpcDefaultBounds(size));
}

int32_t NpcActor::SoundSequenceId() const {
  if (animation.actionId != -1 && !animation.action.finished) return animation.actionId;
  return animation.movementId;
}

bool NpcActor::UpdateSounds(bool soundSystemExists, int32_t listenerLevel, const std::vector<int32_t>* setSequences,
                            SoundManager* sounds, const VoiceListener* listener) {
  if (!UpdateSoundPositions(soundSystemExists, listenerLevel)) return false;
  if (!hasDefinition) {
    StopSounds();
    return false;
  }
  if (!soundDefinition.hasSounds) return true;
  int32_t sound = soundDefinition.idleSound;
  if (setSequences != nullptr) {
    const int32_t sequence = SoundSequenceId();
    if (sequence != -1) sound = ChooseNpcSound(soundDefinition, *setSequences, sequence);
  }
  if (FindVoice(sound) != nullptr) return true;
  StopSound(kNpcMovementSoundKind);
  if (sound < 0) return true;
  const Vector3 at = GetEmitterPosition();
  EmitterSoundRequest request;
  request.soundId = sound;
  request.volume = soundDefinition.volume;
  request.mode = 0;
  request.innerRange = soundDefinition.firstDistance * 512;
  request.range = soundDefinition.secondDistance * 512;
  request.position[0] = at.x;
  request.position[1] = at.y;
  request.position[2] = at.z;
  request.kind = kNpcMovementSoundKind;
  request.key = kNpcMovementSoundKind;
  request.level = level;
  request.pitch = 256;
  PlayEmitterSound(*this, sounds, request, listener);
  return true;
}

void NpcActor::UpdateTint(const HighlightView& view, float dt) {
  if (!owner || !model.model) return;
  if (view.switches[0] && view.switches[1] && view.switches[2]) {
    const int32_t styleIndex = highlight.category;
    const bool special = styleIndex == kNpcSpecialHighlightStyle;
    const bool idle = highlightFade.phase == HighlightFade::kIdle;
    highlightFade.Step(index, dt);
    if (!(special && idle)) {
      const HighlightStyle& style = special ? view.noneStyle : view.styles[NpcHighlightStyleEntry(styleIndex)];
      HighlightResult r;
      if (HighlightStyle::Evaluate(style, highlightFade, view.distances, r)) {
        outlineValue = r.width;
        for (int k = 0; k < 3; ++k) outlineColour[k] = r.colour[k];
        outlineStrength = r.alpha;
        return;
      }
    }
  }
  if (outlineStrength > 0.0f) {
    outlineValue = 0.0f;
    for (float& c : outlineColour) c = 0.0f;
    outlineStrength = 0.0f;
  }
}

}  // namespace hlx
