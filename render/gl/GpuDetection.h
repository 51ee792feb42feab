// Capability detection on the current GL context: the extension test and
// the once-per-device fill of the render device's capability and memory
// blocks. Runs on the thread whose GL context is current, during the first
// presenting context's initialisation, before other threads read the fields.
#pragma once

#include <cstdint>

namespace hlx {

class RenderDevice;

// Whether the current GL context lists `name`: by index for GL 3 and later,
// else as a whole token of the extension string.
bool HasGlExtension(const char* name, int32_t glMajor);
// Fills the device's capabilities and memory information; (major, minor) is
// the detecting context's GL version.
void DetectDeviceCapabilities(RenderDevice& device, int32_t major, int32_t minor);

}  // namespace hlx
