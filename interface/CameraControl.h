// CameraControl: the camera yaw that rotated sprites and the minimap turn
// by. It asks the controller the frame draws with -- the cutscene (free)
// camera in camera mode 6, else the main camera -- whether it has a view
// and, when it has, the heading of that view, narrowed to float.
//
// Stateless; the camera system is borrowed (null: no yaw). Main thread only.
#pragma once

namespace hlx {

class CameraSystem;

class CameraControl {
 public:
  // Writes the yaw in radians (0 when none is available); false when no
  // controller has a view.
  static bool GetYaw(CameraSystem* cameras, float& angle);
};

}  // namespace hlx
