// ServerTableOperations: the script operations that read the small grids
// the server sends (by position in the table set: id, column ids as list A,
// row keys as list B, pinned column order as list C, cells as G[column][row]),
// pack a tile coordinate, write a long in base 36 and open a web address.
//
// The tables are the bound game state's; without one there are no tables.
// Positions and indexes outside the tables are never read: a read there
// answers 0 (a size, a cell), -1 (a search) or "not set". Addresses open
// only through the bound opener, which checks them and starts the browser
// without a shell. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hlx {

class ScriptOpcodeTable;

// The base-36 text of a long (digits, then capital letters); -1 gives "".
std::string FormatBase36(int64_t value);

void BindUrlOpener(std::function<void(const std::string& url)> opener);
void RegisterServerTableOperations(ScriptOpcodeTable& table);

}  // namespace hlx
