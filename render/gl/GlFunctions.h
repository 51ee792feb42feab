// GlFunctions: the one table of GL (and SDL presentation) entry points that
// every GL call of the renderer goes through.
//
// `LoadGlFunctions` fills the real table from GLEW's entry points once GLEW
// has been initialised on a fresh GL context (it is refilled on every fresh
// context; the pointers of one display are the same for all its contexts).
// `Gl()` answers the active table: the real one, or the counting table of
// `GlCallCounter` while a test has installed it. Production code pays one
// indirect call per GL call.
//
// The counting table forwards every entry to the real table and counts calls
// per function; a test may replace single entries of it (for example
// GetString, to act as another vendor's driver) and restore them afterwards.
// The tables are process-wide: they are written only while a GL context is
// being created (under the display mutex) or by a test on the main thread.
#pragma once

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

namespace hlx {

// X(result, name, (parameters), (arguments)) for every GL entry; `name` is
// the GL function's name without its gl prefix.
#define HLX_GL_ENTRIES(X)                                                                               \
  X(void, ActiveTexture, (GLenum unit), (unit))                                                        \
  X(void, BeginQuery, (GLenum target, GLuint id), (target, id))                                        \
  X(void, BindBuffer, (GLenum target, GLuint name), (target, name))                                    \
  X(void, BindBufferBase, (GLenum target, GLuint index, GLuint name), (target, index, name))           \
  X(void, BindFramebufferEXT, (GLenum target, GLuint name), (target, name))                            \
  X(void, BindImageTexture,                                                                            \
    (GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access,           \
     GLenum format),                                                                                   \
    (unit, texture, level, layered, layer, access, format))                                            \
  X(void, BindRenderbufferEXT, (GLenum target, GLuint name), (target, name))                           \
  X(void, BindTexture, (GLenum target, GLuint name), (target, name))                                   \
  X(void, BindVertexArray, (GLuint name), (name))                                                      \
  X(void, BlendEquationSeparate, (GLenum rgb, GLenum alpha), (rgb, alpha))                             \
  X(void, BlendFuncSeparate, (GLenum sRgb, GLenum dRgb, GLenum sAlpha, GLenum dAlpha),                 \
    (sRgb, dRgb, sAlpha, dAlpha))                                                                      \
  X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                \
    (target, size, data, usage))                                                                       \
  X(void, BufferStorage, (GLenum target, GLsizeiptr size, const void* data, GLbitfield flags),         \
    (target, size, data, flags))                                                                       \
  X(GLenum, CheckFramebufferStatusEXT, (GLenum target), (target))                                      \
  X(void, Clear, (GLbitfield mask), (mask))                                                            \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                      \
  X(void, ClearDepth, (GLdouble depth), (depth))                                                       \
  X(void, ClearDepthf, (GLfloat depth), (depth))                                                       \
  X(void, ClearStencil, (GLint value), (value))                                                        \
  X(void, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))               \
  X(void, CompressedTexImage2D,                                                                        \
    (GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h, GLint border, GLsizei size,       \
     const void* data),                                                                                \
    (target, level, format, w, h, border, size, data))                                                 \
  X(void, CompressedTexSubImage2D,                                                                     \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLsizei size,   \
     const void* data),                                                                                \
    (target, level, x, y, w, h, format, size, data))                                                   \
  X(void, CopyTexSubImage2D,                                                                           \
    (GLenum target, GLint level, GLint dx, GLint dy, GLint sx, GLint sy, GLsizei w, GLsizei h),         \
    (target, level, dx, dy, sx, sy, w, h))                                                             \
  X(void, CullFace, (GLenum mode), (mode))                                                             \
  X(void, DeleteBuffers, (GLsizei n, const GLuint* names), (n, names))                                 \
  X(void, DeleteFramebuffersEXT, (GLsizei n, const GLuint* names), (n, names))                         \
  X(void, DeleteRenderbuffersEXT, (GLsizei n, const GLuint* names), (n, names))                        \
  X(void, DeleteQueries, (GLsizei n, const GLuint* names), (n, names))                                 \
  X(void, DeleteSync, (GLsync sync), (sync))                                                           \
  X(void, DeleteTextures, (GLsizei n, const GLuint* names), (n, names))                                \
  X(void, DeleteVertexArrays, (GLsizei n, const GLuint* names), (n, names))                            \
  X(void, DepthFunc, (GLenum func), (func))                                                            \
  X(void, DepthMask, (GLboolean flag), (flag))                                                         \
  X(void, DepthRangef, (GLfloat nearValue, GLfloat farValue), (nearValue, farValue))                   \
  X(void, Disable, (GLenum cap), (cap))                                                                \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                 \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* offset),                 \
    (mode, count, type, offset))                                                                       \
  X(void, Enable, (GLenum cap), (cap))                                                                 \
  X(void, DisableVertexAttribArray, (GLuint index), (index))                                           \
  X(void, EnableVertexAttribArray, (GLuint index), (index))                                            \
  X(void, EndQuery, (GLenum target), (target))                                                         \
  X(GLsync, FenceSync, (GLenum condition, GLbitfield flags), (condition, flags))                       \
  X(void, Finish, (), ())                                                                              \
  X(void, Flush, (), ())                                                                               \
  X(void, FramebufferRenderbufferEXT,                                                                  \
    (GLenum target, GLenum attachment, GLenum rbTarget, GLuint name), (target, attachment, rbTarget, name)) \
  X(void, FramebufferTexture2DEXT,                                                                     \
    (GLenum target, GLenum attachment, GLenum texTarget, GLuint name, GLint level),                    \
    (target, attachment, texTarget, name, level))                                                      \
  X(void, FramebufferTexture3DEXT,                                                                     \
    (GLenum target, GLenum attachment, GLenum texTarget, GLuint name, GLint level, GLint layer),       \
    (target, attachment, texTarget, name, level, layer))                                               \
  X(void, FramebufferTextureLayerEXT,                                                                  \
    (GLenum target, GLenum attachment, GLuint name, GLint level, GLint layer),                         \
    (target, attachment, name, level, layer))                                                          \
  X(void, GenBuffers, (GLsizei n, GLuint* names), (n, names))                                          \
  X(void, GenerateMipmap, (GLenum target), (target))                                          \
  X(void, GenFramebuffersEXT, (GLsizei n, GLuint* names), (n, names))                                  \
  X(void, GenQueries, (GLsizei n, GLuint* names), (n, names))                                          \
  X(void, GenRenderbuffersEXT, (GLsizei n, GLuint* names), (n, names))                                 \
  X(void, GenTextures, (GLsizei n, GLuint* names), (n, names))                                         \
  X(void, GenVertexArrays, (GLsizei n, GLuint* names), (n, names))                                     \
  X(GLenum, GetError, (), ())                                                                          \
  X(void, GetFloatv, (GLenum name, GLfloat* values), (name, values))                                   \
  X(void, GetIntegerv, (GLenum name, GLint* values), (name, values))                                   \
  X(void, GetQueryObjectuiv, (GLuint id, GLenum name, GLuint* value), (id, name, value))               \
  X(const GLubyte*, GetString, (GLenum name), (name))                                                  \
  X(const GLubyte*, GetStringi, (GLenum name, GLuint index), (name, index))                            \
  X(GLint, GetUniformLocation, (GLuint program, const GLchar* name), (program, name))                  \
  X(GLuint, GetUniformBlockIndex, (GLuint program, const GLchar* name), (program, name))              \
  X(void, InvalidateTexImage, (GLuint name, GLint level), (name, level))                              \
  X(void, InvalidateFramebuffer, (GLenum target, GLsizei n, const GLenum* attachments),                \
    (target, n, attachments))                                                                          \
  X(GLboolean, IsBuffer, (GLuint name), (name))                                                        \
  X(GLboolean, IsSync, (GLsync sync), (sync))                                                          \
  X(GLboolean, IsTexture, (GLuint name), (name))                                                          \
  X(void, LineWidth, (GLfloat width), (width))                                                         \
  X(void*, MapBuffer, (GLenum target, GLenum access), (target, access))                                \
  X(void*, MapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access),     \
    (target, offset, length, access))                                                                  \
  X(void, MaxShaderCompilerThreadsKHR, (GLuint count), (count))                                        \
  X(void, MultiDrawArrays, (GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei n),       \
    (mode, firsts, counts, n))                                                                         \
  X(void, MultiDrawElements,                                                                           \
    (GLenum mode, const GLsizei* counts, GLenum type, const void* const* offsets, GLsizei n),          \
    (mode, counts, type, offsets, n))                                                                  \
  X(void, PixelStorei, (GLenum name, GLint value), (name, value))                                      \
  X(void, PolygonMode, (GLenum face, GLenum mode), (face, mode))                                       \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                             \
  X(void, ReadPixels,                                                                                  \
    (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),                \
    (x, y, w, h, format, type, pixels))                                                                \
  X(void, RenderbufferStorageEXT, (GLenum target, GLenum format, GLsizei w, GLsizei h),                \
    (target, format, w, h))                                                                            \
  X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                             \
  X(void, StencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask),                     \
    (face, func, ref, mask))                                                                           \
  X(void, StencilMaskSeparate, (GLenum face, GLuint mask), (face, mask))                               \
  X(void, StencilOpSeparate, (GLenum face, GLenum fail, GLenum depthFail, GLenum pass),                \
    (face, fail, depthFail, pass))                                                                     \
  X(void, TexImage2D,                                                                                  \
    (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,    \
     GLenum type, const void* data),                                                                   \
    (target, level, internal, w, h, border, format, type, data))                                       \
  X(void, TexImage2DMultisample,                                                                       \
    (GLenum target, GLsizei samples, GLenum internal, GLsizei w, GLsizei h, GLboolean fixed),           \
    (target, samples, internal, w, h, fixed))                                                          \
  X(void, TexParameterf, (GLenum target, GLenum name, GLfloat value), (target, name, value))           \
  X(void, TexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))             \
  X(void, TexStorage2D, (GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h),          \
    (target, levels, format, w, h))                                                                    \
  X(void, TexStorage2DMultisample,                                                                     \
    (GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h, GLboolean fixed),             \
    (target, samples, format, w, h, fixed))                                                            \
  X(void, TexSubImage2D,                                                                               \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,    \
     const void* data),                                                                                \
    (target, level, x, y, w, h, format, type, data))             \
  X(void, Uniform1f, (GLint location, GLfloat x), (location, x))                                       \
  X(void, Uniform2f, (GLint location, GLfloat x, GLfloat y), (location, x, y))                         \
  X(void, Uniform4f, (GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w), (location, x, y, z, w)) \
  X(GLboolean, UnmapBuffer, (GLenum target), (target))                                                 \
  X(void, UniformBlockBinding, (GLuint program, GLuint index, GLuint binding), (program, index, binding)) \
  X(void, UseProgram, (GLuint name), (name))                                                           \
  X(void, VertexAttribPointer,                                                                         \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* offset), \
    (index, size, type, normalized, stride, offset))                                                   \
  X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                            \
  X(void, WaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout), (sync, flags, timeout))

// Texture, staging and read-back entries (3-D and array storage, image
// copies, sync polling, texture reads).
#define HLX_GL_TEXTURE_ENTRIES(X)                                                                      \
  X(GLenum, ClientWaitSync, (GLsync sync, GLbitfield flags, GLuint64 timeout), (sync, flags, timeout)) \
  X(void, CompressedTexImage3D,                                                                        \
    (GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h, GLsizei d, GLint border,          \
     GLsizei size, const void* data),                                                                  \
    (target, level, format, w, h, d, border, size, data))                                              \
  X(void, CopyImageSubData,                                                                            \
    (GLuint src, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY, GLint srcZ, GLuint dst,      \
     GLenum dstTarget, GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ, GLsizei w, GLsizei h,       \
     GLsizei d),                                                                                       \
    (src, srcTarget, srcLevel, srcX, srcY, srcZ, dst, dstTarget, dstLevel, dstX, dstY, dstZ, w, h, d)) \
  X(void, DrawBuffer, (GLenum buffer), (buffer))                                                       \
  X(void, GetSynciv, (GLsync sync, GLenum name, GLsizei size, GLsizei* length, GLint* values),         \
    (sync, name, size, length, values))                                                                \
  X(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels),         \
    (target, level, format, type, pixels))                                                             \
  X(void, ReadBuffer, (GLenum buffer), (buffer))                                                       \
  X(void, TexImage3D,                                                                                  \
    (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border,         \
     GLenum format, GLenum type, const void* data),                                                    \
    (target, level, internal, w, h, d, border, format, type, data))                                    \
  X(void, TexImage3DMultisample,                                                                       \
    (GLenum target, GLsizei samples, GLenum internal, GLsizei w, GLsizei h, GLsizei d, GLboolean fixed), \
    (target, samples, internal, w, h, d, fixed))                                                       \
  X(void, TexStorage3D, (GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h, GLsizei d), \
    (target, levels, format, w, h, d))                                                                 \
  X(void, TexStorage3DMultisample,                                                                     \
    (GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h, GLsizei d, GLboolean fixed),  \
    (target, samples, format, w, h, d, fixed))

// Shader programs, image copies and framebuffer blits.
#define HLX_GL_PROGRAM_ENTRIES(X)                                                                      \
  X(void, AttachShader, (GLuint program, GLuint shader), (program, shader))                            \
  X(void, BindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name)) \
  X(void, BlitFramebuffer,                                                                             \
    (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,           \
     GLbitfield mask, GLenum filter),                                                                  \
    (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter))                                            \
  X(void, CompileShader, (GLuint shader), (shader))                                                    \
  X(GLuint, CreateProgram, (), ())                                                                     \
  X(GLuint, CreateShader, (GLenum stage), (stage))                                                     \
  X(void, DeleteProgram, (GLuint program), (program))                                                  \
  X(void, DeleteShader, (GLuint shader), (shader))                                                     \
  X(void, GetProgramBinary,                                                                            \
    (GLuint program, GLsizei size, GLsizei* length, GLenum* format, void* binary),                     \
    (program, size, length, format, binary))                                                           \
  X(void, GetProgramInfoLog, (GLuint program, GLsizei size, GLsizei* length, GLchar* log),             \
    (program, size, length, log))                                                                      \
  X(void, GetProgramiv, (GLuint program, GLenum name, GLint* value), (program, name, value))           \
  X(void, GetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei* length, GLchar* log),               \
    (shader, size, length, log))                                                                       \
  X(void, GetShaderiv, (GLuint shader, GLenum name, GLint* value), (shader, name, value))              \
  X(GLboolean, IsProgram, (GLuint program), (program))                                                 \
  X(GLboolean, IsShader, (GLuint shader), (shader))                                                    \
  X(void, LinkProgram, (GLuint program), (program))                                                    \
  X(void, ProgramBinary, (GLuint program, GLenum format, const void* binary, GLsizei length),          \
    (program, format, binary, length))                                                                 \
  X(void, ProgramParameteri, (GLuint program, GLenum name, GLint value), (program, name, value))       \
  X(void, ShaderSource, (GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths), \
    (shader, count, texts, lengths))                                                                   \
  X(void, Uniform1i, (GLint location, GLint x), (location, x))

// Entries of the GPU resource code (buffers, framebuffers, textures).
#define HLX_GL_RESOURCE_ENTRIES(X)                                                                     \
  X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),          \
    (target, offset, size, data))                                                                      \
  X(GLboolean, IsFramebuffer, (GLuint name), (name))

// The pipeline-state, draw and uniform calls.
#define HLX_GL_PIPELINE_ENTRIES(X)                                                                     \
  X(void, DepthBoundsEXT, (GLclampd zmin, GLclampd zmax), (zmin, zmax))                                \
  X(void, DrawRangeElements,                                                                           \
    (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* offset),           \
    (mode, start, end, count, type, offset))                                                           \
  X(void, StencilMask, (GLuint mask), (mask))                                                          \
  X(void, Uniform1fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))         \
  X(void, Uniform3fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))         \
  X(void, Uniform4fv, (GLint location, GLsizei count, const GLfloat* v), (location, count, v))         \
  X(void, UniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v),    \
    (location, count, transpose, v))

// The presentation calls of SDL go through the table too.
#define HLX_SDL_GL_ENTRIES(X)                                                                          \
  X(int, SetSwapInterval, (int interval), (interval))                                                  \
  X(void, SwapWindow, (SDL_Window * window), (window))

// Joins the lists into the single source from which the table's fields, the ids and the counting
// functions are generated, so the three cannot drift apart. An entry added to one of these lists
// gets all of them without further work, and LoadGlFunctions picks it up if its list is one that
// function expands. A new list has to be added both here and there, or its entries would exist but
// stay null. A name may appear in one list only, because a second one would declare the same field
// and enumerator twice and fail to compile.
#define HLX_GL_FUNCTIONS(X) \
  HLX_GL_ENTRIES(X) HLX_GL_TEXTURE_ENTRIES(X) HLX_GL_PROGRAM_ENTRIES(X) HLX_GL_PIPELINE_ENTRIES(X) \
      HLX_GL_RESOURCE_ENTRIES(X) HLX_SDL_GL_ENTRIES(X)

// A plain set of function pointers with no ownership, so assigning one table to another copies
// every entry; GlCallCounter relies on this to put replaced entries back in one step. Every field
// starts null, and calling an entry before the table is filled is a call through a null pointer.
// In the counting table a field is set even where the real one is null, so comparing an entry of
// Gl() with null does not reliably tell whether the driver has the function.
struct GlFunctions {
// The parameter list comes with its own parentheses, which lets its commas pass through as one
// macro argument. X(void, LineWidth, (GLfloat width), (width)) becomes void (GLAPIENTRY*
// LineWidth)(GLfloat width) = nullptr; and the argument list goes unused here. GLAPIENTRY is part
// of the pointer type because GL functions use a calling convention of their own on some
// platforms, notably 32-bit Windows, where a plain pointer would not match.
#define HLX_GL_FIELD(result, name, params, args) result(GLAPIENTRY* name) params = nullptr;
  // Fields follow the order of the joined lists, and each expansion brings its own semicolon, so
  // nothing has to separate them. Code should reach entries by field name, as the order changes
  // whenever a list does.
  HLX_GL_FUNCTIONS(HLX_GL_FIELD)
#undef HLX_GL_FIELD
};

// Numbers the entries from 0 without gaps, which lets an id index the counter array directly:
// ActiveTexture is 0, BeginQuery 1, BindBuffer 2. An entry inserted in a list shifts the value of
// every later one, so the numbers hold for one build only and should not be stored. The enum is
// scoped because its enumerators are short words such as Clear, Enable and Finish, which would
// otherwise become names of the whole namespace.
enum class GlFunctionId : uint32_t {
// Only the name is used; result, parameters and arguments are accepted because all expansions
// share the same four-argument form. The trailing comma lets the entries follow each other and
// leaves the list open for the final enumerator.
#define HLX_GL_ID(result, name, params, args) name,
  // kCount has to stay behind the expansion: there its value equals the number of entries, which
  // sizes the counter array. It names no function, so passing it to Count would read one slot past
  // the end of that array.
  HLX_GL_FUNCTIONS(HLX_GL_ID)
#undef HLX_GL_ID
      kCount
};

namespace gl_detail {
// Declared here because the inline Gl() reads it in every file that makes a GL call; the
// definition in the source file starts it on the real table. It is a plain pointer without
// synchronisation, so it may change only while no other thread is calling through it. Gl() hands
// the table out as const, which keeps ordinary callers from altering entries; writing goes through
// RealGlFunctions() or GlCallCounter::Table(). A reference kept from Gl() does not follow a later
// switch, so the table should be fetched anew for each use.
extern GlFunctions* gActive;  // the table in use; never null
}

// The active table.
inline const GlFunctions& Gl() { return *gl_detail::gActive; }

// The real table (GLEW's entry points).
GlFunctions& RealGlFunctions();
// Fills the real table from GLEW; call on the thread whose GL context GLEW
// was just initialised for. Entries GLEW could not load stay null only when
// the driver lacks them; callers test capabilities before using those.
void LoadGlFunctions();
// True once LoadGlFunctions ran.
bool GlFunctionsLoaded();

// Fills `text` with glGetString(name) and answers true; an empty text and
// false when GL gives none. Needs a current GL context.
bool GetGlString(std::string& text, uint32_t name);

// Counts calls per entry while installed. Install and Uninstall on the main
// thread while no other thread issues GL calls.
class GlCallCounter {
 public:
  // Does not need the real table to be filled beforehand, since each counting function looks up
  // the real entry when it is called; a call made before the load would still reach a null
  // pointer. Calling it again while installed starts afresh, with counts at zero and replaced
  // entries back to forwarding. The order for a test is therefore Install, then replacements
  // through Table(), then the calls to be counted.
  static void Install();    // makes the counting table active (counts reset to 0)
  // The counts survive, so a test can stop counting first and read Count or Total afterwards; the
  // next Install or Reset clears them. A reference obtained from Table() stays valid, because the
  // table is a static object, but writes to it no longer affect Gl() and the next Install
  // overwrites them.
  static void Uninstall();  // makes the real table active again and restores replaced entries
  // Reports whether the counting table is the active one. It says nothing about whether the real
  // table behind it has been filled, which is what GlFunctionsLoaded answers.
  static bool Installed();
  // Starts a new measurement without touching the active table or replaced entries, so a test can
  // measure several stretches within one Install. The slots are cleared one after another, so a
  // call made by another thread meanwhile may be kept or lost depending on its slot.
  static void Reset();                   // every count to 0
  // Counts calls that passed through the generated counting function: two Gl().LineWidth calls
  // after a Reset give 2. A call made directly on RealGlFunctions() is not seen, and neither is
  // one to a replaced entry, unless the replacement itself calls the counting function it
  // displaced. The id must be below kCount, as it indexes the array unchecked.
  static uint64_t Count(GlFunctionId id);
  // Sums the slots one by one rather than from a single snapshot, so the result is exact only
  // while no other thread is making calls. The two SDL entries are included, which means a
  // SwapWindow adds 1 just as a draw call does.
  static uint64_t Total();               // calls of every entry except GetError
  // The counting table; a test may replace entries (Uninstall restores them).
  static GlFunctions& Table();
};

}  // namespace hlx
