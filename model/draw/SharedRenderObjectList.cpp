/*
 * Drops the list's shared references on destruction and on reset phase 0, so objects nobody else
 * holds are destroyed then.
 */
#include "model/draw/SharedRenderObjectList.h"

namespace hlx {

SharedRenderObjectList::SharedRenderObjectList() : DeviceResource(kCategory) { entries.reserve(kInitialRoom); }

SharedRenderObjectList::~SharedRenderObjectList() { ReleaseDeviceResources(); }

void SharedRenderObjectList::OnDeviceReset(int32_t flag) {
  // Any other phase leaves the entries held.
  if (flag == 0) ReleaseDeviceResources();
}

void SharedRenderObjectList::ReleaseDeviceResources() {
  for (std::shared_ptr<void>& entry : entries) {
    if (entry) entry.reset();
  }
  entries.clear();
}

}  // namespace hlx
