// ShaderProgram: the GL program record with its uniform interface: the
// uniform-location table (uniform-name hash -> location) and the uniform value
// cache that lets equal uniform values skip their GL call.
//
// This is the least program the render context needs: a program whose GL
// name is set by its builder (status 6 once linked). The location table keeps
// its first 31 buckets and 32 nodes inside the program, so a program with a
// few uniforms allocates nothing; it grows like every HashTable (to 67
// buckets at the 32nd name). The program is not movable.
//
// A program used from several threads sets kShared; its tables are then used
// under `uniformMutex`. Otherwise its owner's thread alone touches them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/containers/HashTable.h"

namespace hlx {

// Uniform name hash -> location (-1 cached for a name the program lacks).
class UniformLocationTable
    : public HashTable<uint64_t, int32_t, IntegerKeyHash, PoolHashAlloc<HashNode<uint64_t, int32_t>, 32>, 33> {
 public:
  UniformLocationTable();
};

// Sorted blocks of 16 words; a block starts as 0xDD bytes so the first value
// stored in any word differs from it.
class UniformValueCache {
 public:
  struct Block {
    int32_t key;
    uint32_t words[16];
  };
  // Compares and stores `count` words for `location`; true when any changed.
  // With `packed` clear and a count that is a multiple of 3 but not of 4, the
  // values are vec3 elements kept in 4-word slots.
  bool Update(int32_t location, uint32_t count, const void* values, bool packed);
  const std::vector<Block>& Blocks() const { return blocks_; }

 private:
  Block& BlockFor(int32_t key);
  std::vector<Block> blocks_;
};

class ShaderProgram {
 public:
  static constexpr uint8_t kLinked = 6;
  static constexpr uint32_t kShared = 4;

  explicit ShaderProgram(std::string programName = {}) : name(std::move(programName)) {}
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  bool IsShared() const { return (flags & kShared) != 0; }

  uint64_t backendId = 2;
  bool valid = true;
  std::string name;
  uint8_t status = 0;
  uint32_t flags = 0;
  UniformLocationTable locations;
  UniformValueCache values;
  uint32_t glName = 0;
  float lastUse = 0.0f;
  std::mutex uniformMutex;  // guards locations and values of a shared program
};

}  // namespace hlx
