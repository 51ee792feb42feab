// RefreshDefaultGraphics: the frame pass's step that brings the client's
// DefaultGraphicsSet up to date with the definitions' graphics defaults.
// While the set is not ready and the definitions have their defaults (the
// settings record that names them has decoded), the set takes the twelve
// ids and loads its markup image sheet; until that sheet is loaded the set
// stays not ready and the next frame tries again. After a device reset the
// set is not ready again and the next frame refreshes it.
//
// Neither argument is owned; either may be null (nothing happens). Main
// thread only (the set's sheets own GL textures).
#pragma once

namespace hlx {

class DefaultGraphicsSet;
class DefinitionManager;

// True when the set is ready after the call.
bool RefreshDefaultGraphics(DefaultGraphicsSet* set, const DefinitionManager* definitions);

}  // namespace hlx
