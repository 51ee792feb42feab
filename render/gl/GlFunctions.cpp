/*
 * Holds the process-wide function tables and switches which one is active. LoadGlFunctions fills
 * the real table, and the active pointer starts out on it. Install points it at a table of
 * generated functions that raise a per-entry counter and then call through the real table, and
 * Uninstall points it back. Because the generated functions read the real table at call time,
 * refilling that table also takes effect while counting is installed.
 */
#include "render/gl/GlFunctions.h"

#include <array>
#include <atomic>

namespace hlx {
namespace {

GlFunctions gReal;
// Kept apart from the untouched defaults below, since this copy is the one Table() hands out for
// writing.
GlFunctions gCounting;
GlFunctions gCountingDefaults;  // the forwarding entries, to restore replaced ones
bool gLoaded = false;
bool gInstalled = false;
// One slot per GlFunctionId, indexed by its value. The slots are atomic so that calls from several
// threads are not lost from a count.
std::array<std::atomic<uint64_t>, static_cast<size_t>(GlFunctionId::kCount)> gCounts{};

// Counting entries: count, then forward to the real table.
#define HLX_GL_COUNTING(result, name, params, args)                            \
  result GLAPIENTRY Counting##name params {                                   \
    gCounts[static_cast<size_t>(GlFunctionId::name)].fetch_add(1);            \
    return gReal.name args;                                                   \
  }
// Defines one function per entry, such as CountingLineWidth. "return" also serves the void
// entries, because C++ lets a void function return a void expression, so one macro covers both
// kinds.
HLX_GL_FUNCTIONS(HLX_GL_COUNTING)
#undef HLX_GL_COUNTING

GlFunctions MakeCountingTable() {
  // Every field is then assigned from the same list that declares it, so no entry of the table
  // stays null.
  GlFunctions table;
#define HLX_GL_COUNTING_FIELD(result, name, params, args) table.name = &Counting##name;
  HLX_GL_FUNCTIONS(HLX_GL_COUNTING_FIELD)
#undef HLX_GL_COUNTING_FIELD
  return table;
}

}  // namespace

namespace gl_detail {
// Starting on the real table makes Gl() usable as a reference from the beginning, but the entries
// in it are null until LoadGlFunctions has run.
GlFunctions* gActive = &gReal;
}

GlFunctions& RealGlFunctions() { return gReal; }

void LoadGlFunctions() {
  // GLEW's core 1.1 names are the library's own functions; the later ones
  // are pointer variables GLEW filled for the current context.
#define HLX_GL_LOAD(result, name, params, args) gReal.name = gl##name;
  // Pasting gl and the name gives a token that is scanned again, so where GLEW defines it as a
  // macro it becomes GLEW's pointer variable, whose current value is copied. That copy is why the
  // table has to be filled again after GLEW is initialised anew. The SDL entries have no gl prefix
  // and are assigned by hand below.
  HLX_GL_ENTRIES(HLX_GL_LOAD)
  HLX_GL_TEXTURE_ENTRIES(HLX_GL_LOAD)
  HLX_GL_PROGRAM_ENTRIES(HLX_GL_LOAD)
  HLX_GL_RESOURCE_ENTRIES(HLX_GL_LOAD)
  HLX_GL_PIPELINE_ENTRIES(HLX_GL_LOAD)
#undef HLX_GL_LOAD
  gReal.SetSwapInterval = &SDL_GL_SetSwapInterval;
  gReal.SwapWindow = &SDL_GL_SwapWindow;
  // Stays true from the first load on; nothing here clears it when a context goes away.
  gLoaded = true;
}

bool GlFunctionsLoaded() { return gLoaded; }

bool GetGlString(std::string& text, uint32_t name) {
  // Goes through the active table, so a GetString entry replaced in the counting table decides the
  // answer here.
  const GLubyte* value = Gl().GetString(name);
  // Tested before the assignment because building a std::string from a null pointer is undefined;
  // clearing keeps a caller's older text from passing as the answer.
  if (value == nullptr) {
    text.clear();
    return false;
  }
  text = reinterpret_cast<const char*>(value);
  return true;
}

void GlCallCounter::Install() {
  gCountingDefaults = MakeCountingTable();
  // Copying the whole table also drops replacements left from an earlier Install, so they have to
  // be made after this call.
  gCounting = gCountingDefaults;
  Reset();
  gInstalled = true;
  // Switched last, when the table is filled and the counts are zero, so the first call routed
  // through it already finds a working entry.
  gl_detail::gActive = &gCounting;
}

void GlCallCounter::Uninstall() {
  // Restores the forwarding entries but leaves the counts alone, so they can still be read after
  // counting has stopped.
  gCounting = gCountingDefaults;
  gInstalled = false;
  gl_detail::gActive = &gReal;
}

bool GlCallCounter::Installed() { return gInstalled; }

void GlCallCounter::Reset() {
  for (auto& count : gCounts) count.store(0);
}

uint64_t GlCallCounter::Count(GlFunctionId id) { return gCounts[static_cast<size_t>(id)].load(); }

uint64_t GlCallCounter::Total() {
  uint64_t total = 0;
  for (size_t i = 0; i < gCounts.size(); ++i) {
    // GetError is counted in its own slot but left out of the sum, so error checks between calls
    // do not change it: three DrawArrays and two GetError give 3.
    if (i != static_cast<size_t>(GlFunctionId::GetError)) total += gCounts[i].load();
  }
  return total;
}

GlFunctions& GlCallCounter::Table() { return gCounting; }

}  // namespace hlx
