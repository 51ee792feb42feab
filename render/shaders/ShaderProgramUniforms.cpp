// Uniform values of a program: the cached setters by name and location, the
// uncached array setters, and the command bodies that make the GL calls.
#include <GL/glew.h>

#include <mutex>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/ArgumentArray.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {
namespace {

// Null when there is no device as well as when the device has no main context; callers treat both
// alike.
RenderContext* MainContext() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// The cache is shared with the thread that runs the commands when the
// program is shared, asks for locking, or the main context records for a
// render thread of its own.
std::unique_lock<std::mutex> LockValues(ShaderProgram& program) {
  RenderContext* main = MainContext();
  const bool needed = program.IsShared() || (program.buildFlags & ShaderProgram::kLockUniforms) != 0 ||
                      (main != nullptr && main->IsDeferred());
  // An empty unique_lock owns nothing, so callers hold the result for their scope in both cases
  // without a branch of their own.
  return needed ? std::unique_lock<std::mutex>(program.uniformMutex) : std::unique_lock<std::mutex>();
}

// False ends the setter with no command. The cache takes the value here, at the call, while the GL
// call may run later; that is why a refused upload has to take its words out again.
bool CompareAndStore(ShaderProgram& program, int32_t location, uint32_t words, const void* values) {
  std::unique_lock<std::mutex> lock = LockValues(program);
  return program.values.Update(location, words, values, true);
}

// Submits `upload` for the program; when the program cannot take it at that
// time, `cachedWords` words at `location` leave the cache again.
template <class Upload>
void SubmitUpload(ShaderProgram& program, int32_t location, uint32_t cachedWords, Upload upload) {
  RenderContext* main = MainContext();
  if (main == nullptr) {
    // Zero words mean that the setter went round the cache, so there is nothing to take back.
    if (cachedWords != 0) {
      std::unique_lock<std::mutex> lock = LockValues(program);
      program.values.Forget(location, cachedWords);
    }
    return;
  }
  ShaderProgram* target = &program;
  // The closure keeps a raw pointer, so the program has to outlive the recorded command. The
  // location and the upload's own data travel by copy.
  main->Submit([target, location, cachedWords, upload](RenderContext& context) {
    // Tested when the command runs, since the program may have been released after the call.
    // Without the Forget, a later call with the same value would match the cache and GL would not
    // receive it.
    if (!context.IsInUse(target) || target->State() != ShaderProgram::kLinked) {
      if (cachedWords != 0) {
        std::unique_lock<std::mutex> lock = LockValues(*target);
        target->values.Forget(location, cachedWords);
      }
      return;
    }
    // The glUniform calls write to the current program, so this one must be made current before
    // the upload.
    context.cache.UseProgram(target);
    upload();
  });
}

// Tells ArgumentArray whether the values behind the caller's pointer are needed after the setter
// has returned.
bool Recorded() {
  RenderContext* main = MainContext();
  // Whenever the command does not run before the call returns.
  return main != nullptr && !main->OnOwningThread();
}

}  // namespace

int32_t ShaderProgram::FindUniform(const ShaderInputName& input) {
  return RenderContext::FindUniform(*this, input.name, input.hash);
}

void ShaderProgram::SetUniformInt(const ShaderInputName& input, int32_t value) {
  const int32_t location = FindUniform(input);
  // The location is tested first, so an absent uniform, which has a negative location, does not
  // reach the cache.
  if (location < 0 || !CompareAndStore(*this, location, 1, &value)) return;
  SubmitUpload(*this, location, 1, [location, value] { Gl().Uniform1i(location, value); });
}

void ShaderProgram::SetUniformVector3(const ShaderInputName& input, float x, float y, float z) {
  const int32_t location = FindUniform(input);
  const float v[3] = {x, y, z};
  if (location < 0 || !CompareAndStore(*this, location, 3, v)) return;
  SubmitUpload(*this, location, 3, [location, x, y, z] {
    const float data[3] = {x, y, z};
    Gl().Uniform3fv(location, 1, data);
  });
}

void ShaderProgram::SetUniformVector4(const ShaderInputName& input, float x, float y, float z, float w) {
  const int32_t location = FindUniform(input);
  const float v[4] = {x, y, z, w};
  if (location < 0 || !CompareAndStore(*this, location, 4, v)) return;
  SubmitUpload(*this, location, 4, [location, x, y, z, w] {
    const float data[4] = {x, y, z, w};
    Gl().Uniform4fv(location, 1, data);
  });
}

void ShaderProgram::SetUniformFloatAt(int32_t location, float x) {
  if (location < 0 || !CompareAndStore(*this, location, 1, &x)) return;
  SubmitUpload(*this, location, 1, [location, x] { Gl().Uniform1f(location, x); });
}

void ShaderProgram::SetUniformFloat2At(int32_t location, float x, float y) {
  const float v[2] = {x, y};
  if (location < 0 || !CompareAndStore(*this, location, 2, v)) return;
  SubmitUpload(*this, location, 2, [location, x, y] { Gl().Uniform2f(location, x, y); });
}

void ShaderProgram::SetUniformFloat4At(int32_t location, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (location < 0 || !CompareAndStore(*this, location, 4, v)) return;
  SubmitUpload(*this, location, 4, [location, x, y, z, w] { Gl().Uniform4f(location, x, y, z, w); });
}

// With useCache false the compare is skipped and zero cached words are passed on, so a refused
// command leaves the cache alone. GL_FALSE means the 16 floats are read column by column.
void ShaderProgram::SetUniformMatrix4(const ShaderInputName& input, const float* matrix, bool useCache) {
  const int32_t location = FindUniform(input);
  if (location < 0 || matrix == nullptr) return;
  if (useCache && !CompareAndStore(*this, location, 16, matrix)) return;
  const uint32_t cached = useCache ? 16u : 0u;
  ArgumentArray<float> data(matrix, 16, Recorded());
  SubmitUpload(*this, location, cached, [location, data] { Gl().UniformMatrix4fv(location, 1, GL_FALSE, data.data()); });
}

// The count is in vectors and the cache works in words: 3 vectors compare and store 12 words from
// the location on.
void ShaderProgram::SetUniformVector4Array(const ShaderInputName& input, uint32_t count, const float* values,
                                           bool useCache) {
  const int32_t location = FindUniform(input);
  if (location < 0 || values == nullptr || count == 0) return;
  if (useCache && !CompareAndStore(*this, location, count * 4, values)) return;
  const uint32_t cached = useCache ? count * 4 : 0u;
  ArgumentArray<float> data(values, uint64_t{count} * 4, Recorded());
  SubmitUpload(*this, location, cached, [location, count, data] {
    Gl().Uniform4fv(location, static_cast<GLsizei>(count), data.data());
  });
}

// One word for each float here, so the count serves unchanged as the number of cached words.
void ShaderProgram::SetUniformFloatArrayAt(int32_t location, uint32_t count, const float* values, bool useCache) {
  if (location < 0 || values == nullptr || count == 0) return;
  if (useCache && !CompareAndStore(*this, location, count, values)) return;
  ArgumentArray<float> data(values, count, Recorded());
  SubmitUpload(*this, location, useCache ? count : 0u, [location, count, data] {
    Gl().Uniform1fv(location, static_cast<GLsizei>(count), data.data());
  });
}

void ShaderProgram::SetUniformVector4ArrayAt(int32_t location, uint32_t count, const float* values) {
  SetUniformFloat4ArrayAt(location, count, values);
}

// Sends the values each time without reading or changing the cache; the zero passed to
// SubmitUpload keeps a refused command from forgetting words that this call did not store.
void ShaderProgram::SetUniformFloat4ArrayAt(int32_t location, uint32_t count, const float* values) {
  if (location < 0 || values == nullptr || count == 0) return;
  ArgumentArray<float> data(values, uint64_t{count} * 4, Recorded());
  SubmitUpload(*this, location, 0, [location, count, data] {
    Gl().Uniform4fv(location, static_cast<GLsizei>(count), data.data());
  });
}

void ShaderProgram::SetUniformMatrix4ArrayAt(int32_t location, uint32_t count, const float* values) {
  if (location < 0 || values == nullptr || count == 0) return;
  // Sixteen floats to a matrix: a count of 2 takes 32 floats, while GL is still given the count of
  // matrices.
  ArgumentArray<float> data(values, uint64_t{count} * 16, Recorded());
  SubmitUpload(*this, location, 0, [location, count, data] {
    Gl().UniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, data.data());
  });
}

}  // namespace hlx

namespace hlx {

// Looks up the block's index in the location table, then binds at once on a thread that owns its
// context, or hands the work to the render thread of a deferred main context. In neither case
// nothing is bound.
void ShaderProgram::BindUniformBlock(uint32_t bindingPoint, const char* blockName, uint32_t blockHash) {
  // Block names share the location table with uniform names; the top bit
  // keeps a block's key apart from any 32-bit uniform hash.
  const uint64_t key = (uint64_t{1} << 63) | blockHash;
  // Equal to GL_INVALID_INDEX, the answer for a name that is no active block. It is stored as -1
  // and cast back to this value, so a missing block is remembered too and is not asked for again.
  uint32_t index = 0xFFFFFFFFu;
  bool known = false;
  {
    // The scope ends the lock before bind runs: bind may take the same mutex on this thread, and a
    // std::mutex cannot be locked twice by its holder.
    std::unique_lock<std::mutex> lock;
    if (IsShared()) lock = std::unique_lock<std::mutex>(uniformMutex);
    auto found = locations.Find(key);
    if (found != locations.end()) {
      index = static_cast<uint32_t>(found->value);
      known = true;
    }
  }
  RenderDevice* device = RenderDevice::Get();
  RenderContext* current = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  // Both this and blockName are captured as pointers and must stay valid until the closure has
  // run. It is mutable because the index found below is written to the captured copy.
  auto bind = [this, bindingPoint, blockName, key, known, index](RenderContext& executing) mutable {
    // The name is read at execution, so a program released in the meantime is left alone.
    if (executing.cache.status != kContextReady || glName == 0) return;
    if (!known) {
      executing.cache.UseProgram(this);
      index = Gl().GetUniformBlockIndex(glName, blockName);
      std::unique_lock<std::mutex> lock;
      if (IsShared()) lock = std::unique_lock<std::mutex>(uniformMutex);
      // Several binds recorded before the first one runs all carry known as false and all come
      // here, so the entry may already exist.
      locations.FindOrInsert(key).node->value = static_cast<int32_t>(index);
    }
    if (index != 0xFFFFFFFFu) Gl().UniformBlockBinding(glName, index, bindingPoint);
  };
  // GL may be called directly only on the thread that owns the context.
  if (current != nullptr && current->OnOwningThread()) {
    bind(*current);
  } else if (main != nullptr && main->IsDeferred() && !main->OnOwningThread()) {
    RenderCommandClosure closure;
    MakeRenderClosure(closure, bind);
    main->RunOnRenderThread(closure, false);
  }
}

}  // namespace hlx
