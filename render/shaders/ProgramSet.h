// ProgramSet: the fourteen built-in programs that draw simple primitives --
// coloured geometry, textured quads, depth and cube-map views, 3-D texture
// slices and a four-texture blend. Their GLSL is fixed text of the program
// (not embedded files), written behind the prelude of each stage.
//
// One set per process, created and built by the application's start-up after
// the render contexts exist (Create / Get / Destroy on the main thread). The
// set is a device resource: a lost device releases every program, a restored
// one builds them again. A build in which any attempted program fails deletes
// the whole set, so users find none and draw nothing with it. A slot whose
// GPU feature is missing (multisample, integer or 3-D textures, depth output)
// keeps an empty program that must not be used.
//
// Programs may finish building on pool workers; making one current waits for
// it (ShaderProgram::PrepareForUse).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "render/resources/DeviceResource.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

struct GpuCapabilities;

class ProgramSet : public DeviceResource {
 public:
  enum Slot : int32_t {
    kColour = 0,
    kUv,
    kUvExplicitDepth,
    kUvColour,
    kUvColourMultisample,
    kUvColourUint,
    kUv4Colour,
    kUvDepth,
    kImageCube,
    kImage2DDepth,
    kImage2DDepthMultisample,
    kImage2DSeparateRgba,
    kImageCubeDepth,
    kImage3D,
  };
  static constexpr int32_t kSlotCount = 14;
  static constexpr int32_t kCategory = 1;

  // The process's set (null when none exists or its build failed).
  static ProgramSet* Get();
  // Creates the set when none exists and builds it; a failed build deletes
  // it again. Answers the set, or null.
  static ProgramSet* CreateAndBuild();
  static void Destroy();

  ProgramSet();
  ~ProgramSet() override;

  // Builds every slot whose feature the device has; true when each attempted
  // program is ready or building.
  bool Build();
  void ReleaseAll();
  // 0: the device is lost (release); 1: it is back (build again).
  void OnDeviceEvent(int32_t event);

  ShaderProgram& Program(int32_t slot) { return *programs_[slot]; }
  static const char* SlotName(int32_t slot);
  // Whether the device can run the slot's program.
  static bool SlotSupported(int32_t slot, const GpuCapabilities& caps);
  // The slot's two stage texts, prelude included.
  static std::string VertexText(int32_t slot);
  static std::string FragmentText(int32_t slot);

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

 private:
  std::array<std::unique_ptr<ShaderProgram>, kSlotCount> programs_;
};

}  // namespace hlx
