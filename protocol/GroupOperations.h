// GroupOperations: the numbered operations that the group update message
// carries (codes 1 to 14), one class per code. The message's decoder makes
// each with MakeGroupOperation, lets it read its own fields, and applies the
// whole list in message order only when the message carries the update
// number the group expects.
//
// Codes: 1 add a member, 2 remove one, 3 add a name, 4 remove one, 5 set a
// member's rank, 6 and 7 set or clear a member's presence, 8 to 10 set
// statuses, 11 update a member from a record, 12 set a group variable, 13
// set a bit field of the group's variables, 14 set a member's extra byte.
// Adding or removing a member or name recomputes topRankIndex.
//
// Ownership: an operation owns what it decoded (a member record, a name, a
// typed value); it keeps a plain pointer to the variable definition it read,
// which the definitions outlive. Operations live only while their message is
// decoded. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

namespace hlx {

class ByteBuffer;
class GameDefinitions;
struct PlayerGroup;

class GroupOperation {
 public:
  virtual ~GroupOperation() = default;
  // Reads the fields after the code byte; false when they are cut short or
  // malformed (the message is then refused whole).
  virtual bool Decode(ByteBuffer& payload, GameDefinitions* definitions) = 0;
  // Changes the group; false when the operation names a member or a name the
  // group does not have.
  virtual bool Apply(PlayerGroup& group, GameDefinitions* definitions) = 0;
};

// The operation of a code from 1 to 14; null for any other code.
std::unique_ptr<GroupOperation> MakeGroupOperation(int32_t code);

}  // namespace hlx
