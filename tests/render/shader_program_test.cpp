// Program builds: shared stage objects, failures, the shared program cache,
// binaries and builds handed to a stopping pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "core/hash/HashFnv1.h"
#include "core/threads/ThreadPool.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"

namespace hlx {
namespace {

using ShaderProgramTest = test::GlTest;

// The position in this list becomes the attribute location, so aTextureUV is expected at 1. The
// builds pass the count 2 along with it.
const char* const kAttributes[] = {"aVertexPosition", "aTextureUV"};

// The body goes after main, so a caller can add a function that does not compile, or just a
// comment that makes the text, and with it the registry key, a different one.
std::string VertexText(const char* body = "") {
  ShaderSourceStream stream(kVertexStage);
  stream << "attribute vec2 aVertexPosition;\nattribute vec2 aTextureUV;\nout vec2 vUV;\n"
            "void main() { vUV = aTextureUV; gl_Position = vec4(aVertexPosition, 0.0, 1.0); }\n"
         << body;
  return stream.str();
}

// The small vUV term keeps the varying in use. Without it the linker could drop aTextureUV as
// inactive, and the checks for two active attributes and for location 1 would fail.
std::string FragmentText(const char* colour) {
  ShaderSourceStream stream(kFragmentStage);
  stream << "in vec2 vUV;\nvoid main() { gl_FragColor = vec4(vUV, 0.0, 0.0) * 0.001 + " << colour << "; }\n";
  return stream.str();
}

// Compile and link failures the test asks for are not GL errors of the test.
class ExpectedGlErrors {
 public:
  // Debug output is off for the lifetime of the object. Tests declare it before the programs that
  // are meant to fail, so it outlives them and also covers their release.
  ExpectedGlErrors() { glDisable(GL_DEBUG_OUTPUT); }
  ~ExpectedGlErrors() {
    // glGetError hands back one recorded error per call, so it is called until none is left. That
    // happens before debug output comes back, and no expected error stays behind for a later
    // check.
    while (glGetError() != GL_NO_ERROR) {
    }
    glEnable(GL_DEBUG_OUTPUT);
  }
};

// The registries are shared by the whole process and may already hold entries, so the tests
// compare sizes with a count taken at their start instead of with fixed numbers.
size_t VertexObjects() { return ShaderObjectRegistry::ForStage(kVertexStage).Size(); }
size_t FragmentObjects() { return ShaderObjectRegistry::ForStage(kFragmentStage).Size(); }

TEST_F(ShaderProgramTest, ProgramsWithOneVertexTextShareItsShaderObject) {
  ReadyMainContext();
  const size_t vertexBefore = VertexObjects();
  const size_t fragmentBefore = FragmentObjects();
  const int32_t liveBefore = ShaderObject::LiveCount(kVertexStage);
  const std::string vertex = VertexText();
  {
    ShaderProgram red("red");
    ShaderProgram green("green");
    ASSERT_TRUE(red.InitFromSource(vertex, FragmentText("vec4(1.0, 0.0, 0.0, 1.0)"), kAttributes, 2, 0))
        << red.infoLog;
    // Counting starts after red is built, so the one CreateShader call belongs to green: its
    // vertex text is found in the registry and only its fragment text needs a new shader.
    GlCallCounter::Install();
    ASSERT_TRUE(green.InitFromSource(vertex, FragmentText("vec4(0.0, 1.0, 0.0, 1.0)"), kAttributes, 2, 0));
    EXPECT_EQ(GlCallCounter::Count(GlFunctionId::CreateShader), 1u) << "only the new fragment text compiles";
    GlCallCounter::Uninstall();
    EXPECT_EQ(red.vertexShader, green.vertexShader);
    EXPECT_NE(red.fragmentShader, green.fragmentShader);
    EXPECT_EQ(VertexObjects(), vertexBefore + 1);
    EXPECT_EQ(red.State(), ShaderProgram::kLinked);
    EXPECT_EQ(red.attachedShaders, 2);
    EXPECT_EQ(red.activeAttributes, 2);
    EXPECT_EQ(glGetAttribLocation(red.glName, "aTextureUV"), 1) << "attribute i at location i";
    // The texts stay after the link, binary or not.
    EXPECT_EQ(red.vertexText, vertex);

    // The GL name is copied out now because it is still asked about after both programs have let
    // go of the shader object.
    const uint32_t sharedShader = red.vertexShader->glName;
    red.Release();
    EXPECT_EQ(red.State(), ShaderProgram::kEmpty);
    EXPECT_EQ(red.glName, 0u);
    EXPECT_EQ(VertexObjects(), vertexBefore + 1) << "green still holds the vertex shader";
    EXPECT_TRUE(glIsShader(sharedShader));
    // Green is the last holder, so this release takes the registry entry, the GL shader and the
    // live count down together.
    green.Release();
    EXPECT_EQ(VertexObjects(), vertexBefore);
    EXPECT_FALSE(glIsShader(sharedShader));
    EXPECT_EQ(ShaderObject::LiveCount(kVertexStage), liveBefore);

    // Released programs build again from their kept texts.
    EXPECT_TRUE(green.CreateFromSourceString());
    EXPECT_EQ(green.State(), ShaderProgram::kLinked);
  }
  // Green was built again inside the block, so these counts also show that a program's destructor
  // gives its stages back without an explicit Release.
  EXPECT_EQ(VertexObjects(), vertexBefore);
  EXPECT_EQ(FragmentObjects(), fragmentBefore);
}

TEST_F(ShaderProgramTest, AFailedCompileEndsInStateFiveAndCompilesAgainNextTime) {
  ReadyMainContext();
  // main never calls the extra function, but the compiler still has to resolve the undeclared name
  // inside it, and that name is then what the info log is searched for.
  const std::string broken = VertexText("void broken() { undefinedCall(); }\n");
  const std::string fragment = FragmentText("vec4(1.0)");
  const size_t before = VertexObjects();
  const size_t fragmentsBefore = FragmentObjects();
  ExpectedGlErrors expected;
  ShaderProgram first;
  EXPECT_FALSE(first.InitFromSource(broken, fragment, kAttributes, 2, 0));
  EXPECT_EQ(first.State(), ShaderProgram::kFailed);
  EXPECT_NE(first.infoLog.find("undefinedCall"), std::string::npos) << first.infoLog;
  EXPECT_EQ(VertexObjects(), before) << "a failed stage leaves its registry";
  EXPECT_EQ(FragmentObjects(), fragmentsBefore) << "the fragment stage was not reached";

  // First still exists with its failed stage object, yet second compiles the same text once more.
  // The count is 1 and not 2 because the build stops at the vertex stage again.
  GlCallCounter::Install();
  ShaderProgram second;
  EXPECT_FALSE(second.InitFromSource(broken, fragment, kAttributes, 2, 0));
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::CompileShader), 1u) << "compiled again, not reused";
  GlCallCounter::Uninstall();
  EXPECT_NE(first.vertexShader, second.vertexShader);

  // A program without fragment stage links with the vertex stage alone.
  ShaderProgram vertexOnly;
  EXPECT_TRUE(vertexOnly.InitFromSource(VertexText(), "", kAttributes, 2, 0)) << vertexOnly.infoLog;
  EXPECT_EQ(vertexOnly.attachedShaders, 1);
  EXPECT_EQ(vertexOnly.fragmentShader, nullptr);
}

TEST_F(ShaderProgramTest, SharedCacheKeepsOneProgramPerPairAndNoFailedEntry) {
  ReadyMainContext();
  SharedProgramCache& cache = SharedProgramCache::Create();
  EXPECT_EQ(cache.Category(), 3);
  const std::string vertex = VertexText();
  const std::string blue = FragmentText("vec4(0.0, 0.0, 1.0, 1.0)");
  auto a = cache.Acquire(vertex, blue);
  auto b = cache.Acquire(vertex, blue);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->State(), ShaderProgram::kLinked);
  auto other = cache.Acquire(vertex, FragmentText("vec4(0.0, 0.0, 1.0, 0.5)"));
  EXPECT_NE(other, a) << "one character more is another program";
  EXPECT_EQ(cache.Size(), 2u);

  // A device reset keeps the entries and builds their programs again.
  cache.OnDeviceReset(0);
  EXPECT_EQ(a->glName, 0u);
  EXPECT_EQ(a->State(), ShaderProgram::kEmpty);
  // Phase 2 is sent while the programs are empty. Had they been rebuilt already, a wrong rebuild
  // in this phase would go unnoticed.
  cache.OnDeviceReset(2);
  EXPECT_EQ(a->State(), ShaderProgram::kEmpty) << "other phases leave the programs alone";
  cache.OnDeviceReset(1);
  EXPECT_EQ(a->State(), ShaderProgram::kLinked);
  EXPECT_TRUE(glIsProgram(a->glName));
  EXPECT_EQ(cache.Size(), 2u);

  // Release clears the caller's handle, and an entry lives as long as its last holder: the size
  // stays 2 after a, drops to 1 after b and to 0 after other.
  cache.Release(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(cache.Size(), 2u) << "b still holds it";
  cache.Release(b);
  EXPECT_EQ(cache.Size(), 1u);
  cache.Release(other);
  EXPECT_EQ(cache.Size(), 0u);

  // A failed pair leaves no entry and is built again on the next request.
  const std::string broken = FragmentText("vec4(undefinedValue)");
  ExpectedGlErrors expected;
  // The caller still gets the failed program, so it can read the state and the log, while the
  // cache keeps no entry for it. Holding on to it here also means its address cannot be reused, so
  // the inequality below proves a second program.
  auto failed = cache.Acquire(vertex, broken);
  EXPECT_EQ(failed->State(), ShaderProgram::kFailed);
  EXPECT_FALSE(failed->infoLog.empty());
  EXPECT_EQ(cache.Size(), 0u);
  auto again = cache.Acquire(vertex, broken);
  EXPECT_NE(again, failed);
  EXPECT_EQ(again->State(), ShaderProgram::kFailed);
  SharedProgramCache::Destroy();
}

TEST_F(ShaderProgramTest, RefusedBinaryRebuildsFromTheKeptTexts) {
  ReadyMainContext();
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  // The planted binary below takes its format from the first list element, so at least one format
  // is needed.
  if (formats < 1) GTEST_SKIP() << "the driver offers no program binaries";
  std::vector<GLint> formatList(static_cast<size_t>(formats));
  glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formatList.data());
  ShaderProgram program;
  ASSERT_TRUE(program.InitFromSource(VertexText(), FragmentText("vec4(1.0)"), kAttributes, 2, 0));
  EXPECT_FALSE(program.vertexText.empty()) << "the texts stay after a link";
  // Whether the driver's own binary is kept depends on its size; plant one
  // in the driver's format that it must refuse.
  program.Release();
  // The planted bytes go in after the release, so the recreate starts without a GL program and has
  // only this binary and the kept texts to work from.
  program.binary.assign(64, 0xAB);
  program.binaryFormat = static_cast<uint32_t>(formatList[0]);
  {
    // The block covers just the refused load, so GL errors after it count against the test again.
    ExpectedGlErrors expected;
    EXPECT_TRUE(program.RecreateFromBinary()) << program.infoLog;
  }
  EXPECT_EQ(program.State(), ShaderProgram::kLinked);
  // The refused bytes must not stay, or the next recreate would offer the driver the same binary
  // again.
  EXPECT_NE(program.binary, std::vector<uint8_t>(64, 0xAB));
  EXPECT_TRUE(glIsProgram(program.glName));
  // A binary the driver accepts recreates the program without compiling.
  if (program.HasBinary()) {
    program.Release();
    GlCallCounter::Install();
    EXPECT_TRUE(program.RecreateFromBinary());
    // RecreateFromBinary also answers true when it falls back to the texts, so the compile count
    // of 0 is what shows that the binary itself was used.
    EXPECT_EQ(GlCallCounter::Count(GlFunctionId::CompileShader), 0u);
    GlCallCounter::Uninstall();
    EXPECT_EQ(program.State(), ShaderProgram::kLinked);
  }
}

TEST_F(ShaderProgramTest, AStageWithoutGlShaderIsReleasedWithoutGlCalls) {
  ReadyMainContext();
  const int32_t live = ShaderObject::LiveCount(kFragmentStage);
  {
    ShaderObject object(kFragmentStage);
    EXPECT_EQ(ShaderObject::LiveCount(kFragmentStage), live + 1);
    // The marker takes the place of a real GL name. Release has to recognise it and skip the GL
    // calls, yet still reset the name and the state and lower the live count.
    object.glName = ShaderObject::kNoShader;
    object.state.store(ShaderObject::kCompiled);
    GlCallCounter::Install();
    object.Release();
    EXPECT_EQ(GlCallCounter::Total(), 0u);
    GlCallCounter::Uninstall();
    EXPECT_EQ(object.glName, 0u);
    EXPECT_EQ(object.state.load(), ShaderObject::kEmpty);
    EXPECT_EQ(ShaderObject::LiveCount(kFragmentStage), live);
  }
  // The destructor has run after the explicit Release by now. A second decrement would leave the
  // count one below where it started.
  EXPECT_EQ(ShaderObject::LiveCount(kFragmentStage), live) << "released once";
}

TEST_F(ShaderProgramTest, ABuildWaitsForAStageAnotherThreadCompilesWithoutHoldingItsLock) {
  ReadyMainContext();
  // The trailing comment gives this text a hash of its own, so the entry inserted below cannot
  // already be there from another test.
  const std::string vertex = VertexText("// compiled by another thread\n");
  ShaderObjectRegistry& registry = ShaderObjectRegistry::ForStage(kVertexStage);
  // Another thread's build found the text first: the object is registered as
  // compiling, and that thread has not taken the object's lock yet.
  bool created = false;
  std::shared_ptr<ShaderObject> object = registry.FindOrInsert(HashFnv1(vertex.c_str()), kVertexStage, created);
  ASSERT_TRUE(created);
  std::atomic<bool> lockTaken{false};
  // The pause lets the main thread reach its lookup first. If the entry were removed before that,
  // the main thread would compile the valid text itself and the build would succeed where a
  // failure is expected.
  std::thread creator([&] {
    // The other thread goes on once this one waits; its compile fails, so
    // nothing needs its GL context.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      // A blocking lock could deadlock: a waiting build that held this mutex would wait for the
      // state while this thread waited for the mutex. Trying every 10 ms up to the deadline turns
      // that into a reported failure.
      if (object->mutex.try_lock()) {
        lockTaken = true;
        // The entry goes before the state changes, because the state is what lets the waiting
        // build continue. In the other order, a build could still find the failed object in the
        // registry.
        registry.Remove(HashFnv1(vertex.c_str()), object.get());
        object->state.store(ShaderObject::kFailed);
        object->mutex.unlock();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Never let in: end the wait so the test reports instead of hanging.
    object->state.store(ShaderObject::kFailed);
  });
  ShaderProgram waiting("waiting");
  // A fatal check here would leave the test before the join, and destroying a thread that is still
  // joinable ends the process. The thread also uses locals of this test by reference.
  EXPECT_FALSE(waiting.InitFromSource(vertex, FragmentText("vec4(1.0)"), kAttributes, 2, 0))
      << "the stage it waited for failed";
  creator.join();
  EXPECT_TRUE(lockTaken) << "the waiting build held the stage object's lock, so its creator could not compile";
  // The failed text left the registry: the next build compiles it.
  ShaderProgram again("again");
  EXPECT_TRUE(again.InitFromSource(vertex, FragmentText("vec4(1.0)"), kAttributes, 2, 0)) << again.infoLog;
}

TEST_F(ShaderProgramTest, ABuildDroppedByAStoppingPoolFailsInsteadOfHanging) {
  ReadyMainContext();
  device->secondaryContextsAllowed = true;
  ThreadPool pool;
  pool.Start(1);
  // The pool is stopped before anything is posted, so no worker is left to run the build.
  pool.Stop();
  ShaderProgram::buildPool = &pool;
  ShaderProgram program;
  EXPECT_TRUE(program.InitFromSource(VertexText(), FragmentText("vec4(1.0)"), kAttributes, 2,
                                     ShaderProgram::kBuildOnWorker))
      << "a posted build answers at once";
  // The true above only means that the build was accepted. Its outcome shows here, where a dropped
  // build has to end as failed instead of being waited for.
  EXPECT_FALSE(program.PrepareForUse());
  EXPECT_EQ(program.State(), ShaderProgram::kFailed);
  // buildPool is static and points at a local pool, so it must be cleared before that pool goes
  // out of scope, or later builds would use a dangling pointer.
  ShaderProgram::buildPool = nullptr;
  device->secondaryContextsAllowed = false;
}

}  // namespace
}  // namespace hlx
