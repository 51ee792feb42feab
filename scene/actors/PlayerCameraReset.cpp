/*
 * Holds a single non-owning pointer to the bound camera reset, null until something binds one.
 */
#include "scene/actors/PlayerCameraReset.h"

namespace hlx {

namespace {
PlayerCameraReset* gPlayerCameraReset = nullptr;
}  // namespace

void BindPlayerCameraReset(PlayerCameraReset* reset) { gPlayerCameraReset = reset; }
PlayerCameraReset* BoundPlayerCameraReset() { return gPlayerCameraReset; }

}  // namespace hlx
