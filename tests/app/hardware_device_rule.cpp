// The client tests run the whole client on Mesa's software rasteriser and
// check what it draws and offers with the settings of a hardware device:
// bloom, depth of field, the canopy cutout, block-compressed textures. The
// software-rasteriser rule would make the device the lowest tier and its
// textures uncompressed, so this program counts no device as one; the game
// frame benchmark runs the client as a player on such a device gets it.
#include "render/gl/GpuCapabilities.h"

namespace {

[[maybe_unused]] const bool kHardwareDeviceRule = (hlx::OverrideSoftwareRasteriserRule(0), true);

}  // namespace
