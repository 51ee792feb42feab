// CausticsTargets: the three named render targets that underwater caustics
// are accumulated in (an unsigned-integer map, a half-float map and the
// compute target), taken from the renderer's pool of named targets.
//
// The holder (the caustics feature block) hands the targets back to the pool
// (Release) before it asks for new ones (Create); a new target replaces the
// one held before, which goes back to the pool. The sizes are kept only when
// a creation succeeds. The integer and float maps are always 1024 x 1024;
// only the compute target follows the compute resolution.
//
// Threads: main thread (creation runs GL work through the render device).
#pragma once

#include <cstdint>
#include <memory>

namespace hlx {

class GlobalRTManager;
class RenderTarget;

class CausticsTargets {
 public:
  static constexpr int32_t kMapSide = 1024;
  static constexpr const char* kIntegerName = "CausticsInteger";
  static constexpr const char* kFloatName = "CausticsFloat";
  static constexpr const char* kComputeName = "CausticsCompute";

  // Without a pool (null) nothing can be created and Create answers false.
  explicit CausticsTargets(GlobalRTManager* manager) : manager_(manager) {}
  ~CausticsTargets() { Release(); }
  CausticsTargets(const CausticsTargets&) = delete;
  CausticsTargets& operator=(const CausticsTargets&) = delete;

  // sizes: (caustics map size, compute resolution). True when all three
  // targets exist afterwards; then their samplers are set (nearest for the
  // integer and compute targets, linear for the float one, all clamped).
  bool Create(const int32_t sizes[2]);
  // Hands the three targets back to the pool.
  void Release();

  // Whether a target holds its GL texture.
  static bool Exists(const std::shared_ptr<RenderTarget>& target);

  int32_t sizes[2] = {0, 0};  // of the last successful creation
  std::shared_ptr<RenderTarget> integerTarget;
  std::shared_ptr<RenderTarget> floatTarget;
  std::shared_ptr<RenderTarget> computeTarget;

 private:
  std::shared_ptr<RenderTarget> Make(const char* name, int32_t side, int format, std::shared_ptr<RenderTarget>& held);

  GlobalRTManager* manager_;
};

}  // namespace hlx
