// ShaderProgram: one linked GL program of a vertex stage and an optional
// fragment stage, with its uniform interface: the uniform-location table
// (uniform-name hash -> location) and the uniform value cache that lets equal
// uniform values skip their GL call.
//
// Building: `InitFromSource` keeps both texts and their FNV-1 hashes and
// starts the build; the stages come from the shared shader objects of the
// per-stage registries (ShaderObject.h), so identical texts compile once.
// The build runs on the calling thread unless build flag bit 0 asks for a
// thread-pool worker and the render device allows worker GL contexts (the
// client never does: programs are built on the main thread). States: 0 empty,
// 1 creation started, 2 link issued, 3 link pending, 5 failed (with the
// driver's log in `infoLog`), 6 ready. A linked program keeps its binary
// (when the driver offers one smaller than the texts) and its texts, so a
// device reset recreates it from the binary, or from the texts when the
// binary is refused. `Release` drops the GL program and the shared stages.
//
// The location table keeps its first 31 buckets and 32 nodes inside the
// program, so a program with a few uniforms allocates nothing; it grows like
// every HashTable (to 67 buckets at the 32nd name). The program is not
// movable.
//
// Threads: the build runs on one thread at a time (the creating thread, or
// the worker of its posted task, waited for through `WaitUntilReady`); the
// state is atomic. A program used from several threads sets kShared; its
// uniform tables are then used under `uniformMutex`. GL calls need a current
// GL context that shares objects with the program's.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/containers/HashTable.h"
#include "render/resources/VertexLayout.h"

namespace hlx {

class ShaderObject;
class ThreadPool;
struct ShaderInputName;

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
  // Drops what is cached for `count` words at `location`: the next value set
  // there is uploaded whatever it is.
  void Forget(int32_t location, uint32_t count);
  const std::vector<Block>& Blocks() const { return blocks_; }

 private:
  Block& BlockFor(int32_t key);
  std::vector<Block> blocks_;
};

class ShaderProgram {
 public:
  enum State : uint8_t {
    kEmpty = 0,
    kCreating = 1,
    kLinkIssued = 2,
    kLinkPending = 3,
    kFailed = 5,
    kLinked = 6,
  };
  static constexpr uint32_t kShared = 4;
  // Build flags.
  static constexpr uint8_t kBuildOnWorker = 1;
  static constexpr uint8_t kParallelLink = 2;
  static constexpr uint8_t kLockUniforms = 4;

  explicit ShaderProgram(std::string programName = {}) : name(std::move(programName)) {}
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  bool IsShared() const { return (flags & kShared) != 0; }

  // Keeps the texts (an empty fragment text: no fragment stage) and the
  // attribute names (attribute i is bound to location i), then starts the
  // build. True when the program is ready or its build is under way.
  bool InitFromSource(const std::string& vertexText, const std::string& fragmentText,
                      const char* const* attributes, uint32_t attributeCount, uint8_t buildFlags);
  // The form for programs outside the program cache: the program's own
  // layout is filled from the attribute list (attribute i at location i) and
  // the build goes to a worker when the device allows it.
  bool InitFromSourceAsync(const std::string& vertexText, const std::string& fragmentText,
                           const VertexAttribute* list, uint32_t count);
  // Starts the build from the kept texts.
  bool CreateFromSourceString();
  // The build itself: stages, program, link. True when ready (or the link
  // is pending with parallel compilation).
  bool Build();
  // Link status, counts, binary capture, completion fence; state 6 or 5.
  bool FinishLink();
  // Waits for a posted build and for the completion fence.
  void WaitUntilReady();
  // Finishes a pending link and waits until the program can be used; true
  // when it has a GL name.
  bool PrepareForUse();
  // Frees the GL program and the shared stages; texts and binary stay.
  void Release();
  // Rebuilds the GL program from the kept binary; when the driver refuses
  // it, builds again from the kept texts.
  bool RecreateFromBinary();

  uint8_t State() const { return status.load(); }

  // ---- uniform values (ShaderProgramUniforms.cpp)
  // Every setter submits its GL call to the main render context (recorded
  // when that context is deferred and the caller is not its render thread).
  // The cached setters skip a value equal to the cached one; a value whose
  // upload is skipped (program not usable or not linked when the command
  // runs) is dropped from the cache, so setting it again uploads it.
  int32_t FindUniform(const ShaderInputName& name);
  void SetUniformInt(const ShaderInputName& name, int32_t value);
  void SetUniformVector3(const ShaderInputName& name, float x, float y, float z);
  void SetUniformVector4(const ShaderInputName& name, float x, float y, float z, float w);
  void SetUniformMatrix4(const ShaderInputName& name, const float* matrix, bool useCache);
  void SetUniformVector4Array(const ShaderInputName& name, uint32_t count, const float* values, bool useCache);
  void SetUniformFloatAt(int32_t location, float x);
  void SetUniformFloat2At(int32_t location, float x, float y);
  void SetUniformFloat4At(int32_t location, float x, float y, float z, float w);
  // A recorded command owns a copy of the elements. With `useCache` the
  // array is uploaded only when its elements differ from those last set.
  void SetUniformFloatArrayAt(int32_t location, uint32_t count, const float* values, bool useCache);
  // Not cached; a recorded command owns a copy of the elements.
  void SetUniformVector4ArrayAt(int32_t location, uint32_t count, const float* values);
  void SetUniformFloat4ArrayAt(int32_t location, uint32_t count, const float* values);
  void SetUniformMatrix4ArrayAt(int32_t location, uint32_t count, const float* values);
  bool HasBinary() const { return binaryFormat != 0; }

  // Binds the program's named uniform block `blockName` (whose 32-bit hash
  // keys the location table alongside the uniform names) to `bindingPoint`.
  // The block index is asked of GL once per program and hash; a program
  // without the block (index 0xFFFFFFFF, kept) gets no binding.
  void BindUniformBlock(uint32_t bindingPoint, const char* blockName, uint32_t blockHash);

  // The pool that runs posted builds (the shared pool when null).
  static ThreadPool* buildPool;

  uint64_t backendId = 2;
  bool valid = true;
  std::string name;
  std::atomic<uint8_t> status{kEmpty};
  uint32_t flags = 0;  // kShared: the uniform tables are locked
  uint8_t buildFlags = 0;
  std::vector<std::string> attributes;  // the vertex layout's names, by location
  VertexLayout layout;                  // filled by InitFromSourceAsync
  std::string vertexText;
  uint32_t vertexHash = 0;
  std::shared_ptr<ShaderObject> vertexShader;
  std::string fragmentText;
  uint32_t fragmentHash = 0;
  std::shared_ptr<ShaderObject> fragmentShader;
  std::vector<uint8_t> binary;
  uint32_t binaryFormat = 0;  // 0: no binary
  int32_t attachedShaders = 0;
  int32_t activeUniforms = 0;
  int32_t activeAttributes = 0;
  std::string infoLog;  // the driver's messages of the last failed build
  UniformLocationTable locations;
  UniformValueCache values;
  uint32_t glName = 0;
  float lastUse = 0.0f;
  std::mutex uniformMutex;  // guards locations and values of a shared program
  // Sampler uniform location -> texture unit last set (sorted; the thread
  // that owns the GL context only).
  std::vector<std::pair<int32_t, int32_t>> samplerUnits;
  // Records location -> unit; true when the unit differs from the one last
  // set (so glUniform1i is due).
  bool SamplerUnitChanged(int32_t location, int32_t unit);
  std::shared_future<bool> pendingBuild;
  uint64_t fenceBackendId = 0;
  void* completionFence = nullptr;  // GLsync

 private:
  bool BuildStage(uint32_t stage, const std::string& text, uint32_t hash, std::shared_ptr<ShaderObject>& keep);
  void AttachAndLink();
  bool CheckLinkStatus();
  void BindAttributes();
  void Fail();
};

}  // namespace hlx
