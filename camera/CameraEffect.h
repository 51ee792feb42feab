// CameraEffect: a shake, offset or turn applied to the view matrix after it
// is built, and its kinds (oscillation, roll, jitter).
//
// Owned by a CameraController's effect list through shared references, keyed
// by id. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/buffer/ByteBuffer.h"
#include "core/math/Matrix.h"

namespace hlx {

class CameraEffect {
 public:
  CameraEffect(int32_t tag, int32_t id) : tag(tag), id(id) {}
  virtual ~CameraEffect() = default;
  virtual void Update(float dt) {}
  virtual void Apply(Matrix& view) const = 0;
  // False when the data is short or not finite.
  virtual bool Decode(ByteBuffer& buffer) { return true; }

  int32_t tag;
  int32_t id;
};

class OscillationCameraEffect : public CameraEffect {
 public:
  explicit OscillationCameraEffect(int32_t id) : CameraEffect(0, id) {}
  void Update(float dt) override;
  void Apply(Matrix& view) const override;
  bool Decode(ByteBuffer& buffer) override;

  int32_t kind = 0;
  float amplitude = 0.0f;
  float speed = 0.0f;
  float phase = 0.0f;
  float value = 0.0f;
};

class RollCameraEffect : public CameraEffect {
 public:
  explicit RollCameraEffect(int32_t id) : CameraEffect(1, id) {}
  void Apply(Matrix& view) const override;
  bool Decode(ByteBuffer& buffer) override;

  float angle = 0.0f;
};

class JitterCameraEffect : public CameraEffect {
 public:
  // The random source answers 0..2147483647; rand() when none is given.
  JitterCameraEffect(int32_t id, float amplitude, float speed, float phase, float jitter,
                     std::function<int32_t()> random = {});
  void Update(float dt) override;
  void Apply(Matrix& view) const override;

  float amplitude, speed, phase, jitter;
  float value = 0.0f;

 private:
  std::function<int32_t()> random_;
};

}  // namespace hlx
