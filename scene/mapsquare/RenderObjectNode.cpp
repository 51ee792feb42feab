#include "scene/mapsquare/RenderObjectNode.h"

#include <cmath>
#include <cstring>

namespace hlx {

float PingPongFactor(float time, int32_t period) {
  if (period == 0) return 0.0f;
  const float t = time * 50.0f;
  const float p = static_cast<float>(period);
  const float f = std::fmod(t, 2.0f * p);
  return f > p ? (2.0f * p - f) / p : f / p;
}

RenderObjectNode::RenderObjectNode(TransformNode* t, SharedRef<SceneOwner> o, int32_t level)
    : SceneNode(t, std::move(o), kNodeKind, level) {}

void RenderObjectNode::UpdateFrame(int32_t counter, const float matrix[16]) {
  std::memmove(worldMatrix, matrix, sizeof(worldMatrix));
  if (!renderObject) return;
  NodeRenderObject& r = *renderObject;
  r.time = static_cast<float>(counter);
  r.animationFactor = (r.hasResourceA || r.hasResourceB) ? PingPongFactor(r.time, r.animationPeriod) : 0.0f;
}

void RenderObjectNode::Draw(RenderObjectDrawSink& sink) {
  // A derived node's own draw query decides too; without an object there
  // is nothing to draw whatever it answers.
  if (!IsDrawable() || !renderObject) return;
  renderObject->Draw(sink);
}

}  // namespace hlx
