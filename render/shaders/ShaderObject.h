// ShaderObject: one compiled shader stage, shared by every program whose
// stage text is identical; ShaderObjectRegistry: the per-stage table that
// finds the shared object by the FNV-1 hash of the stage's text.
//
// A shader object is created by the first program that needs its text and
// compiled by it (state 1 compiling, then 2 failed or 3 compiled); later
// programs take a reference and wait until the state is 2 or 3. A failed
// object is taken out of its registry at once, so the next program with that
// text compiles it again. An object made for a program recreated from its
// binary has no GL shader (name kNoShader, state 3) until a build needs it.
//
// Ownership: shared references (programs and the registry). The registry
// drops its entry when the last program releases the object. Releasing an
// object waits for its compile first, so a shader is never deleted while it
// is being compiled. Threads: each registry has its own mutex, held only for
// lookups, insertions and erasures, never while compiling; an object's state
// is atomic and its own mutex serialises waiting and late compiles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hlx {

class ShaderObject {
 public:
  static constexpr uint32_t kNoShader = 0xFFFFFFFFu;
  enum State : uint8_t { kEmpty = 0, kCompiling = 1, kFailed = 2, kCompiled = 3 };

  explicit ShaderObject(uint32_t stage);
  virtual ~ShaderObject();
  ShaderObject(const ShaderObject&) = delete;
  ShaderObject& operator=(const ShaderObject&) = delete;

  // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER.
  uint32_t GetStage() const { return stage_; }
  // Compiles `text` on the calling thread's GL context; true when compiled.
  // The driver's log of a failed compile goes to `log` when given.
  bool Compile(const char* text, uint8_t flags, std::string* log);
  // Returns when the compile has finished (state 2 or 3), polling every 1 ms.
  void WaitForCompile() const;
  // Deletes the GL shader (when it has one) and returns to state 0.
  void Release();

  // Live objects of a stage (constructed and not yet released).
  static int32_t LiveCount(uint32_t stage);

  std::atomic<uint8_t> state{kEmpty};
  uint8_t buildFlags = 0;
  uint32_t glName = 0;
  uint64_t backendId = 0;  // generation of the GL context that compiled the name
  std::mutex mutex;  // serialises waiting and a late compile of this object

 private:
  uint32_t stage_;
  bool counted_ = true;
};

// Compiles one stage; the GL shader name, or 0 (the log, when asked for,
// holds the driver's message).
uint32_t CompileShaderText(const char* text, uint32_t stage, std::string* log);

class ShaderObjectRegistry {
 public:
  using Entry = std::pair<uint64_t, std::shared_ptr<ShaderObject>>;

  // The registry of a stage (vertex or fragment).
  static ShaderObjectRegistry& ForStage(uint32_t stage);

  // The object of `hash`, inserted (state 0) when absent; `created` tells
  // which.
  std::shared_ptr<ShaderObject> FindOrInsert(uint64_t hash, uint32_t stage, bool& created);
  std::shared_ptr<ShaderObject> Find(uint64_t hash);
  // Removes the entry of `hash` when it holds `object`.
  void Remove(uint64_t hash, const ShaderObject* object);
  // Drops `reference` (the caller's) and erases the entry when the registry
  // then holds the only reference.
  void ReleaseReference(uint64_t hash, std::shared_ptr<ShaderObject>& reference);
  size_t Size();

 private:
  std::mutex mutex_;             // guards entries_
  std::vector<Entry> entries_;   // sorted by hash
};

}  // namespace hlx
