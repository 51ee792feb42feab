// The build, link, release and recreation of shader programs.
#include <GL/glew.h>

#include <exception>
#include <future>

#include "core/hash/HashFnv1.h"
#include "core/threads/ThreadPool.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {
namespace {

const GpuCapabilities* Capabilities() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

bool WorkerBuildsAllowed() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->secondaryContextsAllowed;
}

void ReadProgramLog(uint32_t program, std::string& log) {
  GLint length = 0;
  Gl().GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length < 2) return;
  std::string message(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  Gl().GetProgramInfoLog(program, length, &written, message.data());
  message.resize(static_cast<size_t>(written > 0 ? written : 0));
  log += message;
}

}  // namespace

ThreadPool* ShaderProgram::buildPool = nullptr;

ShaderProgram::~ShaderProgram() {
  Release();
  // Stages a failed build kept (none: a failed stage is dropped) and the
  // references of an unreleased program go with their registries' rules.
}

bool ShaderProgram::InitFromSource(const std::string& vertex, const std::string& fragment,
                                   const char* const* names, uint32_t count, uint8_t requestedFlags) {
  buildFlags = requestedFlags;
  // Workers hold no GL context unless the device allows them one.
  if (!WorkerBuildsAllowed()) buildFlags &= static_cast<uint8_t>(~(kBuildOnWorker | kParallelLink));
  attributes.clear();
  for (uint32_t i = 0; i < count; ++i) attributes.emplace_back(names[i]);
  vertexText = vertex;
  fragmentText = fragment;
  vertexHash = HashFnv1(vertexText.c_str());
  fragmentHash = fragmentText.empty() ? 0 : HashFnv1(fragmentText.c_str());
  return CreateFromSourceString();
}

bool ShaderProgram::CreateFromSourceString() {
  status.store(kCreating);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if ((buildFlags & kBuildOnWorker) == 0) return Build();
  ThreadPool& pool = buildPool != nullptr ? *buildPool : ThreadPool::Get();
  pendingBuild = pool.Post([this] { return Build(); }, "CreateFromSourceString").share();
  return true;
}

void ShaderProgram::Fail() {
  status.store(kFailed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool ShaderProgram::BuildStage(uint32_t stage, const std::string& text, uint32_t hash,
                               std::shared_ptr<ShaderObject>& keep) {
  ShaderObjectRegistry& registry = ShaderObjectRegistry::ForStage(stage);
  bool created = false;
  std::shared_ptr<ShaderObject> object = registry.FindOrInsert(hash, stage, created);
  if (created) {
    std::lock_guard<std::mutex> lock(object->mutex);
    // A failed compile leaves the registry at once, so the next program
    // with this text compiles it again.
    if (!object->Compile(text.c_str(), buildFlags, &infoLog)) registry.Remove(hash, object.get());
  } else {
    // The compile under way is waited for without the object's lock: its
    // creator takes that lock to compile, and may not have taken it yet.
    object->WaitForCompile();
    std::lock_guard<std::mutex> lock(object->mutex);
    // An object made for a program recreated from its binary has no shader;
    // one compiled on an earlier GL context names nothing in this one.
    if (object->glName == ShaderObject::kNoShader ||
        (object->state.load() == ShaderObject::kCompiled && object->backendId != GetBackendId())) {
      object->glName = 0;
      if (!object->Compile(text.c_str(), buildFlags, &infoLog)) registry.Remove(hash, object.get());
    }
  }
  // The program keeps its reference (dropped again by Release).
  if (keep && keep != object) ShaderObjectRegistry::ForStage(stage).ReleaseReference(hash, keep);
  keep = std::move(object);
  return keep->state.load() == ShaderObject::kCompiled;
}

bool ShaderProgram::Build() {
  infoLog.clear();
  const GlFunctions& gl = Gl();
  // 1-2. Vertex stage.
  if (!BuildStage(GL_VERTEX_SHADER, vertexText, vertexHash, vertexShader)) {
    Fail();
    return false;
  }
  // 3. Fragment stage.
  if (!fragmentText.empty() && !BuildStage(GL_FRAGMENT_SHADER, fragmentText, fragmentHash, fragmentShader)) {
    Fail();
    return false;
  }
  // 4. The GL program.
  if (glName == 0) glName = gl.CreateProgram();
  if (glName == 0) {
    Fail();
    return false;
  }
  backendId = GetBackendId();
  // 5.
  AttachAndLink();
  // 6. A parallel link is finished later, when the program is first used.
  const GpuCapabilities* caps = Capabilities();
  if ((buildFlags & (kBuildOnWorker | kParallelLink)) == (kBuildOnWorker | kParallelLink) && caps != nullptr &&
      caps->hasParallelShaderCompile) {
    GLint complete = GL_FALSE;
    gl.GetProgramiv(glName, GL_COMPLETION_STATUS_KHR, &complete);
    if (complete != GL_TRUE) {
      status.store(kLinkPending);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      return true;
    }
    FinishLink();
    return true;
  }
  // 7.
  FinishLink();
  return status.load() == kLinked;
}

void ShaderProgram::BindAttributes() {
  for (size_t i = 0; i < attributes.size(); ++i) {
    Gl().BindAttribLocation(glName, static_cast<GLuint>(i), attributes[i].c_str());
  }
}

void ShaderProgram::AttachAndLink() {
  status.store(kLinkIssued);
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Capabilities();
  if (caps != nullptr && caps->hasProgramBinary) gl.ProgramParameteri(glName, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
  gl.AttachShader(glName, vertexShader->glName);
  if (fragmentShader) gl.AttachShader(glName, fragmentShader->glName);
  BindAttributes();
  gl.LinkProgram(glName);
}

bool ShaderProgram::CheckLinkStatus() {
  const GlFunctions& gl = Gl();
  GLint linked = GL_FALSE;
  gl.GetProgramiv(glName, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) {
    gl.GetProgramiv(glName, GL_ATTACHED_SHADERS, &attachedShaders);
    gl.GetProgramiv(glName, GL_ACTIVE_UNIFORMS, &activeUniforms);
    gl.GetProgramiv(glName, GL_ACTIVE_ATTRIBUTES, &activeAttributes);
    if ((buildFlags & kLockUniforms) != 0) {
      flags |= kShared;
    } else {
      flags &= ~kShared;
    }
    locations.Clear();
    return true;
  }
  ReadProgramLog(glName, infoLog);
  return false;
}

bool ShaderProgram::FinishLink() {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Capabilities();
  // 1.
  if (!CheckLinkStatus()) {
    const std::string log = infoLog;
    Release();
    infoLog = log;
    Fail();
    return false;
  }
  // 2. The binary, kept only when smaller than the two texts. The texts
  // stay as well: a driver that refuses the binary after a reset gets the
  // program built again from them.
  binaryFormat = 0;
  if (caps != nullptr && caps->hasProgramBinary) {
    GLint length = 0;
    gl.GetProgramiv(glName, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length > 0 && static_cast<size_t>(length) < vertexText.size() + fragmentText.size()) {
      binary.resize(static_cast<size_t>(length));
      GLsizei written = 0;
      GLenum format = 0;
      gl.GetProgramBinary(glName, length, &written, &format, binary.data());
      if (written > 0) {
        binary.resize(static_cast<size_t>(written));
        binaryFormat = format;
      } else {
        binary.clear();
      }
    }
  }
  // 3. The completion fence.
  bool fenced = true;
  if (caps != nullptr && caps->hasSyncObjects) {
    completionFence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    fenceBackendId = GetBackendId();
    fenced = completionFence != nullptr;
  }
  gl.Flush();
  // 4.
  status.store(fenced ? kLinked : kFailed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return fenced;
}

void ShaderProgram::WaitUntilReady() {
  // 1. A posted build. A task dropped by a stopping pool never ran: its
  // program is failed, not waited for.
  const uint8_t state = status.load();
  if (pendingBuild.valid() && state != kEmpty && state != kFailed && state != kLinked) {
    try {
      if (!pendingBuild.get() && status.load() != kLinkPending) Fail();
    } catch (const std::exception&) {
      Fail();
    }
  }
  pendingBuild = {};
  // 2-3. The completion fence.
  const GpuCapabilities* caps = Capabilities();
  if (caps == nullptr) return;
  if (caps->hasSyncObjects) {
    if (completionFence == nullptr) return;
    GLsync sync = static_cast<GLsync>(completionFence);
    Gl().WaitSync(sync, 0, GL_TIMEOUT_IGNORED);
    Gl().DeleteSync(sync);
    completionFence = nullptr;
  } else {
    Gl().Flush();
  }
}

bool ShaderProgram::PrepareForUse() {
  WaitUntilReady();
  if (status.load() == kLinkPending) FinishLink();
  return glName != 0 && status.load() == kLinked;
}

void ShaderProgram::Release() {
  // 1.
  WaitUntilReady();
  // 3. The shared stages.
  ShaderObjectRegistry::ForStage(GL_FRAGMENT_SHADER).ReleaseReference(fragmentHash, fragmentShader);
  ShaderObjectRegistry::ForStage(GL_VERTEX_SHADER).ReleaseReference(vertexHash, vertexShader);
  // 4. The GL program.
  // A name of an earlier GL context went with it; the context of now may
  // have handed the same number to another program.
  if (glName != 0 && backendId == GetBackendId() && GlFunctionsLoaded() && Gl().IsProgram(glName) == GL_TRUE) {
    Gl().DeleteProgram(glName);
  }
  glName = 0;
  status.store(kEmpty);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  attachedShaders = 0;
  activeUniforms = 0;
  activeAttributes = 0;
  // 5. Uniform storage.
  std::unique_lock<std::mutex> lock(uniformMutex, std::defer_lock);
  if (IsShared()) lock.lock();
  locations.Clear();
  values = UniformValueCache();
  samplerUnits.clear();
}

bool ShaderProgram::RecreateFromBinary() {
  if (binaryFormat == 0) return CreateFromSourceString();
  // 2. Stage objects by the kept hashes; new ones get no GL shader until a
  // build needs them.
  auto stageFor = [](uint32_t stage, uint32_t hash, std::shared_ptr<ShaderObject>& keep) {
    bool created = false;
    std::shared_ptr<ShaderObject> object = ShaderObjectRegistry::ForStage(stage).FindOrInsert(hash, stage, created);
    if (created) {
      object->glName = ShaderObject::kNoShader;
      object->state.store(ShaderObject::kCompiled);
    } else {
      std::lock_guard<std::mutex> lock(object->mutex);
      object->WaitForCompile();
    }
    keep = std::move(object);
  };
  stageFor(GL_VERTEX_SHADER, vertexHash, vertexShader);
  if (!fragmentText.empty()) stageFor(GL_FRAGMENT_SHADER, fragmentHash, fragmentShader);
  // 3.
  status.store(kCreating);
  const GlFunctions& gl = Gl();
  glName = gl.CreateProgram();
  if (glName == 0) {
    Fail();
    return false;
  }
  backendId = GetBackendId();
  // 4-5.
  gl.ProgramBinary(glName, binaryFormat, binary.data(), static_cast<GLsizei>(binary.size()));
  BindAttributes();
  if (CheckLinkStatus()) {
    status.store(kLinked);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
  }
  // A refused binary (another driver build): compile again from the texts.
  Release();
  binary.clear();
  binaryFormat = 0;
  return CreateFromSourceString();
}

}  // namespace hlx
