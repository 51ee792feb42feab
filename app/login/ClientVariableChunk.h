// StoreVariableEntries: the entries of one client-variable chunk of a world
// login, each a 16-bit variable id and a value in the encoding its
// definition gives, stored in the client's variable store.
//
// Reads through the chunk's own bounded buffer from its position to its
// end. An entry whose definition is unknown, or whose value runs past the
// chunk, cannot be measured, so the rest of the chunk is dropped (the
// entries before it stay stored) and false comes back. A plain function.
#pragma once

#include <cstdint>

namespace hlx {

class ByteBuffer;
class GameDefinitions;
class VariableStorage;

bool StoreVariableEntries(ByteBuffer& chunk, GameDefinitions* definitions, int32_t domain, VariableStorage& store);

}  // namespace hlx
