// DeviceReset: throws away every GL object of the process and builds it
// again on a fresh GL context, without restarting the client.
//
// Every registered device resource is told phase 0 (drop GL objects) in
// category order 0, 1, 2, 3; the main context's GL context is deleted and
// created again on the same window; then phase 1 (create again) runs in
// category order 3, 2, 1, 0. The main context's backend id grows by one, so
// records and commands stamped with the previous generation no longer match.
// Second and worker contexts follow the main one. Capabilities are not
// detected again.
//
// The device's walking flag is set while resources are told and cleared on
// every way out (an exception from a worker task included), with the parked
// unregistrations carried out. A GL context that cannot be created again is
// a fatal error with a clear message (the diagnostic sink's failure), not a
// black screen; DeviceReset then returns false with the resources released.
//
// The context's own built-in objects (its vertex array, the embedded
// texture and the copy programs) are released in phase 0 and built again in
// phase 1, which raises the backend id. The parts that belong to the
// program side (the deferred queue's replacement, objects it keeps per
// context) are reached through DeviceResetHooks, which that side installs.
// The client installs none: its main context, the only one a reset is asked
// for, is immediate, so nothing is recorded against the old GL context and
// no queue needs replacing. A deferred context without hooks is not reset
// (reported, false, nothing touched): its recorded frames would run on the
// new GL context with the old one's names.
//
// Main thread only; the call blocks for the whole reset.
#pragma once

#include <cstdint>

namespace hlx {

class RenderContext;
class ThreadPool;
struct RenderContextDesc;
using RenderContextConfig = RenderContextDesc;

class DeviceResetHooks {
 public:
  virtual ~DeviceResetHooks() = default;
  // Deferred contexts only: a new command queue replaces the old one, whose
  // recorded frames are discarded.
  virtual void ReplaceCommandQueue(RenderContext& context) = 0;
  // Phase 0 of the context's body, after its built-in objects went: what
  // the program side keeps per context goes too.
  virtual void ReleaseContextObjects(RenderContext& context) = 0;
  // Phase 1 of the context's body, after its built-in objects (and the new
  // backend id) are there: the program side builds its objects again.
  virtual void RecreateContextObjects(RenderContext& context) = 0;
};

// The hooks in use (null: none). Main thread.
void SetDeviceResetHooks(DeviceResetHooks* hooks);
DeviceResetHooks* GetDeviceResetHooks();

// The report of a deferred context that cannot be reset without hooks.
inline constexpr const char* kDeferredResetWithoutHooksMessage =
    "Device reset refused: a deferred render context needs the reset hooks to replace its command queue";

// The message of a failed re-creation.
inline constexpr const char* kDeviceResetFailedMessage =
    "Device reset failed: the OpenGL context could not be created again on the window";

// Resets the device around `context` (the main context) with `config` (its
// own current parameters). `pool`: the thread pool whose workers' contexts
// follow (null: no workers). True when the GL context was recreated and the
// recreate phase ran.
bool DeviceReset(RenderContext& context, const RenderContextConfig& config, ThreadPool* pool = nullptr);

}  // namespace hlx
