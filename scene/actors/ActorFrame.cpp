// Actor drawing per frame: ground tilt, placement, ambient light, tint,
// roof level, drawability, footprint and ray picking.
#include <algorithm>
#include <cmath>

#include "scene/actors/Actor.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/AmbientTransition.h"
#include "scene/node/RoofMask.h"
#include "scene/actors/ActorHighlight.h"

namespace hlx {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// A limit in 16384ths of a turn as radians in (-pi, pi].
float LimitRadians(int32_t limit) {
  int32_t v = limit % 16384;
  if (v < 0) v += 16384;
  if (v > 8192) v -= 16384;
  return static_cast<float>(v) * kTwoPi / 16384.0f;
}

// fmod keeps the sign of its input, so negative results are lifted by a full turn: -0.1 becomes
// about 6.18.
float WrapTwoPi(float a) {
  float r = std::fmod(a, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r;
}

Matrix RotationRows(const float r[9]) {
  Matrix m;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m.m[row * 4 + col] = r[row * 3 + col];
  }
  return m;
}

}  // namespace

// Measures the ground at the four corners of a tiltLengthX by tiltLengthZ rectangle turned with
// the actor, and takes the pitch from the back and front pairs and the roll from the side pairs.
// The tilt is reset first, so flat ground or zero lengths leave tiltActive at 0, which
// PlaceForScene and UpdateForFrame read.
void Actor::UpdateGroundTilt() {
  tiltActive = 0;
  tiltMatrix = Matrix{};
  if (!hasBaseAnimationSet || (tiltLengthX == 0 && tiltLengthZ == 0)) return;
  const float a = static_cast<float>(tiltLengthX / 2);
  const float b = static_cast<float>(tiltLengthZ / 2);
  // Facing: (0, 0, 1) turned by the node's orientation.
  const float* q = transform->rotation;
  const float fx = 2.0f * (q[0] * q[2] + q[3] * q[1]);
  const float fz = 1.0f - 2.0f * (q[0] * q[0] + q[1] * q[1]);
  const float yaw = std::atan2(fx, fz);
  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  const Vector3 w = GetWorldPosition(transform);
  // Turns a corner by the yaw, cuts the offset to whole units and gives the ground's height above
  // the actor: facing +x, corner (0, 10) is read 10 units along x.
  auto h = [&](float u, float v) {
    const float ox = std::trunc(u * c + v * s);
    const float oz = std::trunc(v * c - u * s);
    return GroundHeight(w.x + ox, w.z + oz) - w.y;
  };
  if (tiltLengthZ != 0) {
    // The higher corner of each pair counts. With the back 50 above the front over a length of 100
    // the angle is about 0.46; with the front 50 higher, -0.46 wraps to 5.82.
    float p = WrapTwoPi(std::atan2(std::max(h(a, -b), h(-a, -b)) - std::max(h(-a, b), h(a, b)),
                                   static_cast<float>(tiltLengthZ)));
    if (p != 0.0f) {
      if (pitchLimit != 0) p = std::min(p, LimitRadians(pitchLimit));
      const float cp = std::cos(p), sp = std::sin(p);
      const float rx[9] = {1, 0, 0, 0, cp, sp, 0, -sp, cp};
      // Output and left operand are the same matrix here, so Multiply has to cope with that; the
      // pitch goes in before the roll.
      Matrix::Multiply(tiltMatrix, tiltMatrix, RotationRows(rx));
      tiltActive = 1;
    }
  }
  if (tiltLengthX != 0) {
    const float r = WrapTwoPi(std::atan2(std::max(h(-a, b), h(-a, -b)) - std::max(h(a, b), h(a, -b)),
                                         static_cast<float>(tiltLengthX)));
    if (r != 0.0f) {
      float qz = -r;
      if (rollLimit != 0) qz = std::min(qz, LimitRadians(rollLimit));
      const float cq = std::cos(qz), sq = std::sin(qz);
      const float rz[9] = {cq, sq, 0, -sq, cq, 0, 0, 0, 1};
      Matrix::Multiply(tiltMatrix, tiltMatrix, RotationRows(rz));
      tiltActive = 1;
    }
  }
}

void Actor::PlaceForScene() {
  const Vector3 p = GetRenderPosition();
  transform->position[0] = p.x;
  transform->position[1] = p.y;
  transform->position[2] = p.z;
  MarkSubtreeDirty(transform, kMoved);
  TransformNode::UpdateWorldTransform(transform);
  if (tiltActive != 0) {
    Matrix::Multiply(tiltedTransform, tiltMatrix, transform->world);
    tiltedTransformValid = 1;
  } else {
    tiltedTransformValid = 0;
  }
}

void Actor::UpdateForFrame(int32_t cycle, uint64_t nowMs, AnimatedModelList* animated) {
  PlaceForFrame();  // position, dirty bits and the roof level
  if (IsModeOne()) return;
  TransformNode::UpdateWorldTransform(transform);
  if (tiltActive != 0) {
    Matrix::Multiply(tiltedTransform, tiltMatrix, transform->world);
    tiltedTransformValid = 1;
  } else {
    tiltedTransformValid = 0;
  }
  RenderModel* m = model.model.get();
  if (m != nullptr && owner && ApplySquareEnvironment(*owner, tickPosition[0], tickPosition[2], nowMs, ownAmbient)) {
    ownAmbientSampled = true;
    m->ambient = ownAmbient;
  }
  // The model's meshes read their bones from the actor's player.
  AnimationPlayer* player = animation.player.get();
  // The old model lets go of its player before the new pair is bound, and the held reference keeps
  // that model alive until then. While one of the two is missing, nothing counts as attached and
  // the check runs again next frame.
  if (m != attachedModel_.get() || player != attachedPlayer_) {
    if (attachedModel_) attachedModel_->ClearAnimationPlayer();
    attachedModel_ = SharedRef<RenderModel>{};
    attachedPlayer_ = nullptr;
    if (m != nullptr && player != nullptr) {
      m->SetAnimationPlayer(player);
      attachedModel_ = model.model;
      attachedPlayer_ = player;
    }
  }
  // Both ends are exclusive: start 100 and end 105 tint cycles 101 to 104.
  const bool tinted = tint[3] > 0.0f && tintStartCycle < cycle && cycle < tintEndCycle;
  for (int k = 0; k < 4; ++k) modelTint[k] = tinted ? tint[k] : 0.0f;
  // The model's batches draw with its fields' tint: the actor's own model
  // shows the timed tint (and nothing once it is over).
  if (m != nullptr) {
    for (int k = 0; k < 4; ++k) m->drawFields.tint[k] = modelTint[k];
  }
  if (animated != nullptr && model.model) animated->Add(model.model);
}

// Clips the ray's distance range against the box's three axes, the rows of the world matrix, and
// hits if some range is left. `to` only gives the direction: the ray runs on to 100000. The bounds
// are used unscaled, which holds for rows of unit length.
bool Actor::HitTestRay(const Vector3& from, const Vector3& to) {
  float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (float& v : d) v = length > 0.0f ? v / length : 0.0f;
  const Matrix& w = transform->world;
  const Aabb& box = transform->localBounds;
  const float mins[3] = {box.min.x, box.min.y, box.min.z};
  const float maxs[3] = {box.max.x, box.max.y, box.max.z};
  const float tf[3] = {w.m[12] - from.x, w.m[13] - from.y, w.m[14] - from.z};
  float tmin = 0.0f;
  float tmax = 100000.0f;
  for (int axis = 0; axis < 3; ++axis) {
    const float* A = &w.m[axis * 4];
    const float e = A[0] * d[0] + A[1] * d[1] + A[2] * d[2];
    const float f = A[0] * tf[0] + A[1] * tf[1] + A[2] * tf[2];
    // f is the way from the ray's start to the box origin along this axis: bounds -10 to 10, f 50
    // and e 1 give distances 40 to 60. A nearly parallel ray would divide by almost zero, so its
    // start must lie within the bounds instead; a zero-length ray takes that path on each axis.
    if (std::fabs(e) > 0.001f) {
      float t1 = (mins[axis] + f) / e;
      float t2 = (maxs[axis] + f) / e;
      if (t1 > t2) std::swap(t1, t2);
      tmin = std::max(tmin, t1);
      tmax = std::min(tmax, t2);
    } else if (mins[axis] + f > 0.0f || maxs[axis] + f < 0.0f) {
      return false;
    }
  }
  return tmax >= tmin;
}

bool Actor::IsDrawable() {
  if (!model.model || IsModeOne()) return false;
  if (model.model->meshes.empty() && model.model->billboards.empty()) return false;
  if (!owner) return false;
  const RoofMask* mask = owner->GetRoofMask();
  const Vector3 p = ReadWorldPosition(transform);
  // Without a mask, level 1, visible level 0 and roof level 2 hide the actor, while roof level -1
  // shows it.
  if (mask == nullptr) return roofLevel == -1 || owner->VisibleLevel() >= level || roofLevel < owner->VisibleLevel();
  return RoofVisibility::IsVisible(*mask, *owner, owner->VisibleLevel(), level, roofLevel, p.x, p.z);
}

// An actor off the grid is filed one larger: size 1 counts as 2.
int32_t Actor::DrawFootprint() { return IsOffGrid() ? size + 1 : size; }

bool Actor::Draw() {
  return IsDrawable() && static_cast<uint16_t>(priority) != 0xFFFF && drawSuppressed == 0;
}

void Actor::AddModelItem(RenderItem& item) {
  RenderItemPart* part = item.Add(*model.model, DrawTransform());
  if (part == nullptr) return;
  // The model may be shared: what it shows of this actor goes in now, just
  // before this actor's draws are filed.
  RenderModel& shown = *model.model;
  if (ownAmbientSampled) shown.ambient = ownAmbient;
  for (int k = 0; k < 4; ++k) shown.drawFields.tint[k] = modelTint[k];
  if (outlineStrength > 0.0f) {
    for (int k = 0; k < 3; ++k) shown.highlightColour[k] = outlineColour[k];
    shown.highlightColour[3] = outlineStrength;
    shown.highlightMode = outlineValue;
  } else if (shown.highlightColour[3] > 0.0f) {
    // An outline another actor left on a shared model must not show on this one.
    shown.ClearHighlight();
  }
  const Vector3 p = ReadWorldPosition(transform);
  part->hasFootprint = true;
  part->footprint = DrawFootprint();
  part->footprintAt[0] = p.x;
  part->footprintAt[1] = p.y;
  part->footprintAt[2] = p.z;
}

void Actor::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  (void)pass;
  if (Draw()) AddModelItem(item);
}

void NpcActor::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  // The selection of the flagged passes is the script's mark on the node.
  if (DrawInPass(pass.flags, scriptFlag != 0)) AddModelItem(item);
}

bool NpcActor::DrawInPass(uint32_t passFlags, bool selected) {
  if (!hasDefinition || !IsDrawable()) return false;
  // Flag bits 4 and 2 each add a condition, so flags 6 need both the selection and drawInPass.
  if ((passFlags & 4u) != 0 && !selected) return false;
  if ((passFlags & 2u) != 0 && drawInPass == 0) return false;
  return Draw();
}

}  // namespace hlx
