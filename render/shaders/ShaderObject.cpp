/*
 * Compiles GL shader stages and shares the resulting objects between programs by text hash.
 * FindOrInsert hands out an object already marked as compiling; the caller told `created` must
 * then finish it with Compile, while others block in WaitForCompile on the atomic state.
 * ReleaseReference gives an object back, and the last program to do so takes it out of the
 * registry, after which the destructor runs Release. Two counters track the live objects per
 * stage.
 */
#include "render/shaders/ShaderObject.h"

#include <GL/glew.h>

#include <algorithm>
#include <thread>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"

namespace hlx {
namespace {

std::atomic<int32_t> gLiveVertex{0};
std::atomic<int32_t> gLiveFragment{0};

std::atomic<int32_t>& LiveCounter(uint32_t stage) { return stage == GL_VERTEX_SHADER ? gLiveVertex : gLiveFragment; }

// Binary search for the first entry whose hash is not below `hash`; the caller holds the
// registry's mutex. With hashes 10, 20, 30, a search for 25 yields the entry of 30, and inserting
// there keeps the order that later searches rely on.
std::vector<ShaderObjectRegistry::Entry>::iterator Lower(std::vector<ShaderObjectRegistry::Entry>& entries,
                                                         uint64_t hash) {
  return std::lower_bound(entries.begin(), entries.end(), hash,
                          [](const ShaderObjectRegistry::Entry& entry, uint64_t key) { return entry.first < key; });
}

}  // namespace

ShaderObject::ShaderObject(uint32_t stage) : stage_(stage) { LiveCounter(stage_).fetch_add(1); }

ShaderObject::~ShaderObject() { Release(); }

int32_t ShaderObject::LiveCount(uint32_t stage) { return LiveCounter(stage).load(); }

uint32_t CompileShaderText(const char* text, uint32_t stage, std::string* log) {
  const GlFunctions& gl = Gl();
  const GLuint shader = gl.CreateShader(stage);
  if (shader == 0) return 0;
  // The null length array tells GL that the text is zero-terminated.
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint compiled = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  GLint length = 0;
  gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminating zero, so 1 means an empty log. `written` leaves
  // the terminator out, hence the resize below.
  if (length >= 2 && log != nullptr) {
    std::string message(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    gl.GetShaderInfoLog(shader, length, &written, message.data());
    message.resize(static_cast<size_t>(std::max(written, 0)));
    *log += message;
  }
  gl.DeleteShader(shader);
  return 0;
}

bool ShaderObject::Compile(const char* text, uint8_t flags, std::string* log) {
  state.exchange(kCompiling);
  buildFlags = flags;
  const uint32_t name = CompileShaderText(text, GetStage(), log);
  glName = name;
  backendId = GetBackendId();
  // Stored after glName and backendId, so a thread that sees a finished state also sees the name
  // and context that belong to it.
  state.store(name != 0 ? kCompiled : kFailed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return name != 0;
}

void ShaderObject::WaitForCompile() const {
  // A compile always ends in 2 or 3; a fresh object (0) has nobody compiling.
  for (;;) {
    const uint8_t now = state.load();
    if (now == kFailed || now == kCompiled || now == kEmpty) return;
    std::this_thread::sleep_for(std::chrono::microseconds(1000));
  }
}

void ShaderObject::Release() {
  WaitForCompile();
  // A name of an earlier GL context went with it; the context of now may
  // have handed the same number to another shader.
  if (glName != 0 && glName != kNoShader && backendId == GetBackendId() && GlFunctionsLoaded() &&
      Gl().IsShader(glName) == GL_TRUE) {
    Gl().DeleteShader(glName);
  }
  glName = 0;
  state.store(kEmpty, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Release can run explicitly and again from the destructor; the flag makes the counter drop once
  // per object.
  if (counted_) {
    counted_ = false;
    LiveCounter(stage_).fetch_sub(1);
  }
}

ShaderObjectRegistry& ShaderObjectRegistry::ForStage(uint32_t stage) {
  // Each registry is constructed on first use, which the language makes thread-safe. A stage other
  // than GL_VERTEX_SHADER gets the fragment registry.
  static ShaderObjectRegistry vertex;
  static ShaderObjectRegistry fragment;
  return stage == GL_VERTEX_SHADER ? vertex : fragment;
}

std::shared_ptr<ShaderObject> ShaderObjectRegistry::FindOrInsert(uint64_t hash, uint32_t stage, bool& created) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = Lower(entries_, hash);
  if (it != entries_.end() && it->first == hash) {
    created = false;
    return it->second;
  }
  created = true;
  auto object = std::make_shared<ShaderObject>(stage);
  // Compiling from the start: a program that finds it before its creator
  // compiles waits for that compile.
  object->state.store(ShaderObject::kCompiling);
  entries_.insert(it, Entry{hash, object});
  return object;
}

std::shared_ptr<ShaderObject> ShaderObjectRegistry::Find(uint64_t hash) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = Lower(entries_, hash);
  if (it != entries_.end() && it->first == hash) return it->second;
  return nullptr;
}

void ShaderObjectRegistry::Remove(uint64_t hash, const ShaderObject* object) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = Lower(entries_, hash);
  // The pointer is compared too, because after one removal another program may have inserted a new
  // object under the same hash, and that one must stay.
  if (it != entries_.end() && it->first == hash && it->second.get() == object) entries_.erase(it);
}

void ShaderObjectRegistry::ReleaseReference(uint64_t hash, std::shared_ptr<ShaderObject>& reference) {
  if (!reference) return;
  std::shared_ptr<ShaderObject> erased;  // destroyed (its GL shader deleted) outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const ShaderObject* object = reference.get();
    // The caller's reference goes before the count is read. With two programs the count starts at
    // 3: the first release leaves 2 and the entry stays, the second leaves 1 and the entry is
    // erased. Lookups take the same mutex, so none can pick up the object between the test and the
    // erase.
    reference.reset();
    auto it = Lower(entries_, hash);
    if (it != entries_.end() && it->first == hash && it->second.get() == object && it->second.use_count() == 1) {
      erased = std::move(it->second);
      entries_.erase(it);
    }
  }
}

size_t ShaderObjectRegistry::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace hlx
