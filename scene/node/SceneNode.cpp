/*
 * Ties a world object to its transform node, the sounds that follow it and the models it draws.
 * The constructor hooks the node into the transform's attachment, which FromTransform reads back,
 * and the destructor undoes that link. Setters write local values and mark the subtree, and
 * GetWorldPosition later sums the parent chain and clears its stale bits. Drawing takes two steps:
 * FillRenderItem rebuilds renderItem, then SubmitRenderItem files its parts, so a view must fill
 * before it submits.
 */
#include "scene/node/SceneNode.h"

#include <cmath>

#include "anim/ParticleSystem.h"
#include "model/RenderModel.h"
#include "scene/node/SceneDrawPass.h"

namespace hlx {

SceneVoice* SoundEmitter::FindVoice(int32_t soundId) const {
  for (SceneVoice* v : voices) {
    if (v != nullptr && v->SoundId() == soundId) return v;
  }
  return nullptr;
}

void SoundEmitter::StopSounds() {
  for (SceneVoice*& v : voices) {
    if (v == nullptr) continue;
    const int32_t kind = v->Kind();
    const bool systemKind = (kind >= 3 && kind <= 7) || kind == 14;
    // A looping voice is spared only in state 1 or finished; one that is fading out (5) is still
    // told to stop.
    const bool loopingAlive = v->HasLoopingSource() && (v->State() == 1 || v->State() == kStateFinished);
    if (!systemKind && !loopingAlive) v->SetState(kStateStop);
    v->HandBack();
    v = nullptr;
  }
}

void SoundEmitter::StopSound(int32_t key) {
  for (SceneVoice*& v : voices) {
    if (v == nullptr || v->SoundKey() != key) continue;
    if (v->HasPlayingHandle()) {
      const int32_t state = v->State();
      // A voice in one of these three states keeps it, but is handed back below like the others.
      if (state != 1 && state != kStateFadingOut && state != kStateFinished) v->FadeOut(kStopFadeSeconds);
    } else {
      v->SetState(kStateStop);
    }
    v->HandBack();
    v = nullptr;
  }
}

bool SoundEmitter::UpdateSoundPositions(bool soundSystemExists, int32_t listenerLevel) {
  if (!soundSystemExists) return false;
  const Vector3 p = GetEmitterPosition();
  for (SceneVoice*& v : voices) {
    if (v == nullptr) continue;
    const int32_t state = v->State();
    if (state == kStateStop || state == kStateFinished) {
      v->HandBack();
      // A voice stopped for its level keeps its place until a later call finds it in a stop or
      // finished state and empties it here.
      v = nullptr;
    } else if (v->Level() == listenerLevel || v->Level() == -1) {
      // Level -1 matches every listener level. Mode 4 and kinds 1 and 2 stay where they are; the
      // rest follow in x and z at height 0.
      if (v->Mode() != 4 && v->Kind() != 1 && v->Kind() != 2) v->SetPosition(p.x, 0.0f, p.z);
    } else if (!(v->HasLoopingSource() && state == 1)) {
      v->SetState(kStateStop);
    }
  }
  return true;
}

bool SoundEmitter::KeepVoice(SceneVoice* voice) {
  for (SceneVoice*& v : voices) {
    if (v == nullptr) {
      v = voice;
      return true;
    }
  }
  // With all places taken the voice is neither stored nor handed back, so it stays with the
  // caller.
  return false;
}

SceneNode::SceneNode(TransformNode* t, SharedRef<SceneOwner> o, int32_t k, int32_t l)
    : transform(t), owner(std::move(o)), kind(k), level(l) {
  if (transform != nullptr) transform->attachment = this;
}

SceneNode::~SceneNode() {
  if (transform != nullptr) {
    // The attachment is cleared only while it still points here, so another node's link survives.
    if (transform->attachment == this) transform->attachment = nullptr;
    TransformNode::Detach(transform);
  }
  StopSounds();
  owner.Reset();
  if (transform != nullptr) {
    TransformNode::DetachAll(transform);
    // Destroying comes last because the steps above still use the transform.
    if (ownsTransform) TransformNode::Destroy(transform);
  }
}

SceneNode* SceneNode::FromTransform(TransformNode* t) {
  if (t == nullptr || t->attachment == nullptr) return nullptr;
  // An attachment that is not a SceneNode also gives null.
  return dynamic_cast<SceneNode*>(t->attachment);
}

void SceneNode::MarkSubtreeDirty(TransformNode* t, uint8_t bits) {
  t->SetFlags(static_cast<uint8_t>(t->Flags() | bits));
  for (int32_t i = 0; i < t->ChildCount(); ++i) MarkSubtreeDirty(t->Child(i), bits);
}

void SceneNode::Translate(TransformNode* t, float dx, float dy, float dz) {
  t->position[0] += dx;
  t->position[1] += dy;
  t->position[2] += dz;
  MarkMoved(t);
}

Vector3 SceneNode::GetWorldPosition(TransformNode* t) {
  const Vector3 w = ReadWorldPosition(t);
  for (TransformNode* n = t; n != nullptr; n = n->Parent()) {
    // The sum is already taken, so only flags change here: 0x07 becomes 0x05, stale off and fresh
    // on.
    if ((n->Flags() & kWorldPositionStale) != 0) {
      n->SetFlags(static_cast<uint8_t>((n->Flags() & ~kWorldPositionStale) | kWorldPositionFresh));
    }
  }
  return w;
}

Vector3 SceneNode::ReadWorldPosition(const TransformNode* t) {
  Vector3 w{t->position[0], t->position[1], t->position[2]};
  if (t->Parent() != nullptr) {
    const Vector3 p = ReadWorldPosition(t->Parent());
    w = Vector3{w.x + p.x, w.y + p.y, w.z + p.z};
  }
  return w;
}

void SceneNode::SetPosition(const Vector3& position) {
  transform->position[0] = position.x;
  transform->position[1] = position.y;
  transform->position[2] = position.z;
  MarkSubtreeDirty(transform, kMoved);
}

Vector3 SceneNode::GetPosition() { return Vector3{transform->position[0], transform->position[1], transform->position[2]}; }

void SceneNode::SetHeight(float y) {
  transform->position[1] = y;
  MarkSubtreeDirty(transform, kMoved);
}

Vector3 SceneNode::GetRenderPosition() { return GetPosition(); }

void SceneNode::SetOrientation(float yaw) {
  // A turn about the y axis as a quaternion (x, y, z, w), which takes half the angle in radians:
  // yaw 0 gives (0, 0, 0, 1).
  const float s = std::sin(yaw / 2.0f);
  const float c = std::cos(yaw / 2.0f);
  transform->rotation[0] = 0.0f;
  transform->rotation[1] = s;
  transform->rotation[2] = 0.0f;
  transform->rotation[3] = c;
  // World positions only add positions, so a turn leaves them valid.
  MarkSubtreeDirty(transform, kTurned);
}

int32_t SceneNode::GetRenderLevel() {
  if (!owner) return level;
  const Vector3 w = GetWorldPosition(transform);
  // A tile is 512 units wide: x = 1300.7 truncates to 1300 and gives tile 2.
  const int32_t tx = static_cast<int32_t>(std::trunc(w.x)) / 512;
  const int32_t tz = static_cast<int32_t>(std::trunc(w.z)) / 512;
  const int32_t f = owner->GetTileFlags(1, tx, tz);
  // The -1 test must stay, since -1 has every bit set and would pass as a bridge. The flag is read
  // on level 1 whatever the node's own level.
  if (f != -1 && (f & kBridgeFlag) != 0) return level + 1;
  return level;
}

uint8_t SceneNode::AdvanceStage() {
  // A node away from its target returns its stage unchanged and leaves its ancestors alone.
  if (stage != stageTarget) return stage;
  // 255 wraps to 0 and 6 is the ceiling, so 5 becomes 6 and 6 stays 6.
  stage = stage == 255 ? 0 : static_cast<uint8_t>(stage + 1 > 6 ? 6 : stage + 1);
  SceneNode* parent = transform != nullptr ? FromTransform(transform->Parent()) : nullptr;
  // The step climbs the chain, so the result is the stage of the last ancestor reached, not this
  // node's.
  if (parent != nullptr) return parent->AdvanceStage();
  return stage;
}

float SceneNode::GetLoadWeight() {
  if (!owner) return 0.0f;
  const uint32_t f = owner->GetLoadFlags();
  if (kind == 2 && (f & 0x01) != 0) return 1.0f;
  if (kind == 1 && (f & 0x02) != 0) return 1.0f;
  if (kind == 9 && (f & 0x04) != 0) return 10.0f;
  return 0.0f;
}

int32_t SceneNode::GetHeight() {
  if ((transform->Flags() & kHasLocalBounds) == 0) return 0;
  // Empty bounds keep their start values (a top of minus the largest float)
  // and answer no height, as a top outside the integers does.
  const float top = transform->localBounds.max.y;
  // The negated range test also catches NaN, and keeps the cast below within int32_t, where it is
  // defined.
  if (!(top > -2147483648.0f && top < 2147483648.0f)) return 0;
  return static_cast<int32_t>(std::trunc(top));
}

int32_t SceneNode::GetSoundGroup() const {
  switch (kind) {
    case 0: return 11;
    case 1: return 10;
    case 2: return 9;
    default: return 12;
  }
}

int32_t SceneNode::GetSoundCategory() const {
  switch (kind) {
    case 0: return 4;
    case 4: return 7;
    default: return 5;
  }
}

bool SceneNode::FillRenderItem(const RenderItemQuery& query) {
  // Emptied first because BuildRenderItem is handed the same item each time, and parts of an
  // earlier view must not be filed again.
  renderItem.parts.clear();
  BuildRenderItem(ItemPass{query.passFlags, query.passLevel}, renderItem);
  return !renderItem.parts.empty();
}

bool SceneNode::FileRenderItem(const SceneDrawPass& pass) {
  RenderItemQuery query;
  query.passFlags = pass.flags;
  query.passLevel = pass.level;
  // A fill that yields no parts skips the submit.
  return FillRenderItem(query) && SubmitRenderItem(pass);
}

bool SceneNode::SubmitRenderItem(const SceneDrawPass& pass) {
  bool filed = false;
  for (const RenderItemPart& part : renderItem.parts) {
    // The footprint goes in before the model is submitted, so that its draw can use it.
    if (part.hasFootprint) {
      part.model->SetFootprint(part.footprintAt[0], part.footprintAt[1], part.footprintAt[2], part.footprint,
                               part.footprint);
    }
    if (part.canopyCut) part.model->drawFields.canopyCut = true;
    // The call stands left of the || so that every part is submitted even after one has succeeded;
    // swapped, the first success would skip the rest.
    filed = SubmitNodeModel(*part.model, part.world, pass, part.partFilter) || filed;
  }
  return filed;
}

}  // namespace hlx
