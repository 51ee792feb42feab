// GlStateCache::Apply: one pipeline state turned into the GL calls whose
// cached values differ, on the thread that owns the GL context; and the
// depth/stencil clear both the output apply and the render context use.
#include <GL/glew.h>

#include <algorithm>

#include "render/gl/GlFunctions.h"
#include "render/gl/GlStateCache.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderFrameClock.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/UniformBuffer.h"
#include "render/resources/VertexArrayCache.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// Null when there is no RenderDevice. The callers then fall back to no vertex arrays, plain
// uniforms, ClearDepth and 16 attributes.
const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

bool UseVertexArrays() {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && caps->hasVertexArrayObjects;
}

}  // namespace

// Collects the requested buffers in one mask and issues a single glClear. GL limits that clear by
// the scissor test and by the depth and stencil write masks in force, so whatever was applied
// before the call decides which pixels change.
void ClearDepthStencilBuffers(int32_t stencil, uint32_t flags, float depth) {
  const GlFunctions& gl = Gl();
  GLbitfield mask = GL_STENCIL_BUFFER_BIT;
  if ((flags & kClearDepth) != 0) {
    const GpuCapabilities* caps = Caps();
    // glClearDepthf joined desktop GL in 4.1, so older contexts take the glClearDepth path.
    if (caps != nullptr && caps->isGl41OrLater) {
      gl.ClearDepthf(depth);
    } else {
      gl.ClearDepth(depth);
    }
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // The mask began with the stencil bit, so it has to be taken out when stencil was not asked for.
  // With kClearDepth alone the mask goes from stencil|depth to depth; with neither flag it ends at
  // 0 and no clear is issued.
  if ((flags & kClearStencil) != 0) {
    gl.ClearStencil(stencil);
  } else {
    mask &= ~static_cast<GLbitfield>(GL_STENCIL_BUFFER_BIT);
  }
  if (mask != 0) gl.Clear(mask);
}

// Output goes last because its clears run under the write masks that ApplyRenderState has just
// set. GetOutput would take a block from the global pool if the slot were empty; the states built
// on the render thread carry an output block, so they do not reach that pool.
void GlStateCache::Apply(PipelineState& state) {
  ApplyVertexInput(state);
  // A state without a render block goes back to the defaults instead of inheriting what the
  // previous draw left set.
  if (state.RenderState() != nullptr) {
    ApplyRenderState(*state.RenderState());
  } else {
    static const RenderStateBlock defaults;  // presets 0, no program, empty lists
    ApplyRenderState(defaults);
  }
  ApplyOutput(state.GetOutput());
}

// Points the attributes at their buffers, either into the bound vertex array (directPath false) or
// as context state for this one apply. The direct path dereferences the layout unchecked, so its
// caller must pass a block that has one.
void GlStateCache::RecordAttributes(const VertexInputState& block, bool directPath) {
  const GlFunctions& gl = Gl();
  const VertexLayout* layout = block.layout;
  const GpuCapabilities* caps = Caps();
  const uint32_t maxAttributes = caps != nullptr && caps->maxVertexAttribs > 0 ? caps->maxVertexAttribs : 16u;
  // On the direct path the names come from boundStreamBuffers, which ApplyVertexInput must have
  // filled just before.
  auto streamName = [&](int32_t stream) -> uint32_t {
    if (directPath) return boundStreamBuffers[stream];
    return block.streams[stream] != nullptr ? block.streams[stream]->name : 0u;
  };
  // The element buffer binding is part of the vertex array object, so it is recorded even when it
  // is 0. Without a layout, or with a zero first stride, the array holds nothing but that binding.
  if (!directPath) {
    const uint32_t index = block.indexBuffer != nullptr ? block.indexBuffer->name : 0u;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index);
    boundElementArrayBuffer = index;
    if (layout == nullptr || layout->strides[0] == 0) {
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
      return;
    }
  }
  const size_t count = std::min<size_t>(layout->AttributeCount(), maxAttributes);
  // VertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at the moment of the call.
  // One stream therefore needs a single bind ahead of the loop, while several streams rebind
  // inside it whenever the stream changes.
  if (layout->streamCount == 1 && count > 0) gl.BindBuffer(GL_ARRAY_BUFFER, streamName(layout->attributes[0].stream));
  int32_t lastStream = -1;
  for (size_t i = 0; i < count; ++i) {
    const VertexAttribute& attribute = layout->attributes[i];
    const GLuint index = static_cast<GLuint>(i);
    // A disabled attribute still uses up its index, so the attributes after it keep their shader
    // locations.
    if (attribute.usage == kSemanticDisabled) {
      gl.DisableVertexAttribArray(index);
      continue;
    }
    if (layout->streamCount > 1 && attribute.stream != lastStream) {
      gl.BindBuffer(GL_ARRAY_BUFFER, streamName(attribute.stream));
      lastStream = attribute.stream;
    }
    // A format outside the table reads entry 0 instead of running past the end.
    const VertexAttributeFormat& format =
        VertexAttributeFormatTable[attribute.format < kVertexFormatCount ? attribute.format : 0];
    gl.EnableVertexAttribArray(index);
    gl.VertexAttribPointer(index, static_cast<GLint>(format.componentCount), format.componentType,
                           attribute.normalised != 0 ? GL_TRUE : GL_FALSE,
                           static_cast<GLsizei>(layout->strides[attribute.stream]),
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(layout->offsets[i])));
  }
  // Turns off what an earlier layout may have left enabled. With 3 attributes and a limit of 16,
  // indices 3 to 15 are disabled.
  for (uint32_t i = static_cast<uint32_t>(count); i < maxAttributes; ++i) gl.DisableVertexAttribArray(i);
}

// Tries the cheapest route first: the array the block already holds, then one from the cache, then
// a newly recorded one. Blocks flagged kNoVertexArray, and devices without vertex arrays, specify
// everything directly on each apply.
void GlStateCache::ApplyVertexInput(PipelineState& state) {
  const GlFunctions& gl = Gl();
  const bool arrays = UseVertexArrays();
  VertexInputState* block = state.VertexInput();
  if (block == nullptr) {
    if (arrays && defaultVertexArray.name != 0) BindDefaultVertexArray();
    return;
  }
  // An array that is already bound returns early, so lastUse is stamped here just when the binding
  // changes.
  auto bind = [&](VertexArray& array) {
    if (array.name == boundVertexArray) return;
    array.lastUse = RenderFrameClock::Seconds();
    gl.BindVertexArray(array.name);
    boundVertexArray = array.name;
  };
  // Whether the block's vertex array is one of this context's. A name made
  // on an earlier GL context (the device outlives an application that was
  // not shut down, and its cache with it) names nothing here, or another
  // vertex array: bound, the draw would read that one's buffers. It is
  // forgotten and made again on this context.
  auto ours = [&](const std::shared_ptr<VertexArray>& array) {
    if (!array || array->name == 0) return false;
    if (array->backendId == backendId) return true;
    array->name = 0;
    return false;
  };
  if (arrays && (block->flags & VertexInputState::kNoVertexArray) == 0) {
    if (ours(block->vertexArray)) {
      bind(*block->vertexArray);
      return;
    }
    // A holder whose name was zeroed above is kept, not looked up again. It is refilled below, so
    // the other blocks that share it get the new name too.
    if (!block->vertexArray) block->LookupVertexArray();
    if (ours(block->vertexArray)) {
      bind(*block->vertexArray);
      return;
    }
    if (!block->vertexArray) {
      // FindOrInsert may hand back an entry that is already there, so its result is used and not
      // the holder made here. Without a cache the block keeps a private holder.
      VertexArrayCache* cache = VertexArrayCache::Instance();
      auto created = MakeVertexArrayHolder();
      block->vertexArray = cache != nullptr ? cache->FindOrInsert(MakeVertexArrayKey(*block), created) : created;
    }
    VertexArray& array = *block->vertexArray;
    if (!ours(block->vertexArray)) {
      // A new entry, or one whose GL name a device reset deleted or an
      // earlier context made.
      VertexArray::Create(array, *this);
    } else {
      bind(array);
    }
    array.lastUse = RenderFrameClock::Seconds();
    // Records buffers and attributes into the array once; later applies of this block stop at the
    // first check and just bind it.
    RecordAttributes(*block, false);
    return;
  }
  // Direct path: every apply specifies the attributes.
  if (arrays && defaultVertexArray.name != 0) BindDefaultVertexArray();
  // Comes after the default vertex array is bound, because the element buffer binding belongs to
  // whichever array is current.
  if (block->indexBuffer != nullptr) {
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, block->indexBuffer->name);
    boundElementArrayBuffer = block->indexBuffer->name;
  } else {
    boundElementArrayBuffer = 0;
  }
  for (int stream = 0; stream < 8; ++stream) {
    if (block->streams[stream] != nullptr) {
      gl.BindBuffer(GL_ARRAY_BUFFER, block->streams[stream]->name);
      boundStreamBuffers[stream] = block->streams[stream]->name;
    } else {
      boundStreamBuffers[stream] = 0;
    }
  }
  // Without a layout there is nothing to point the attributes at.
  if (block->layout != nullptr) RecordAttributes(*block, true);
}

// Applies fixed-function records, program, uniform buffers and textures, in that order. The
// program comes before the bindings because glUniform calls act on the program in use.
void GlStateCache::ApplyRenderState(const RenderStateBlock& block) {
  const GlFunctions& gl = Gl();
  const DefaultRenderStates& presets = DefaultRenderStates::Get();
  UpdateBlend(block.blend != nullptr ? *block.blend : presets.blend[0]);
  UpdateDepthStencil(block.depthStencil != nullptr ? *block.depthStencil : presets.depthStencil[0]);
  ApplyRasterIfChanged(block.raster != nullptr ? *block.raster : presets.raster[0]);
  UseProgram(block.program);

  const GpuCapabilities* caps = Caps();
  const bool uniformBuffers = caps != nullptr && caps->hasUniformBuffers;
  // The second list runs after the first, so it wins where both name the same binding point.
  for (const auto* list : {&block.uniformBuffers, &block.uniformBuffers2}) {
    for (const UniformBufferBinding& binding : *list) {
      if (!uniformBuffers) {
        // The blocks are plain uniforms of the program: their members are set on it.
        if (binding.buffer != nullptr && binding.buffer->clientOnly && block.program != nullptr) {
          UniformBuffer::ApplyAsUniforms(*binding.buffer, *block.program);
        }
        continue;
      }
      if (binding.bindingPoint >= boundUniformBuffers.size()) continue;
      const uint32_t name = binding.buffer != nullptr ? binding.buffer->name : 0u;
      // An entry without a buffer skips this shortcut, so its unbind is issued even when the
      // cached name is already 0.
      if (binding.buffer != nullptr && name == boundUniformBuffers[binding.bindingPoint]) continue;
      gl.BindBufferBase(GL_UNIFORM_BUFFER, binding.bindingPoint, name);
      boundUniformBuffers[binding.bindingPoint] = name;
    }
  }

  // Unit 0 stays the active unit between applies: texture creation and
  // sampler updates bind there.
  uint32_t active = 0;
  // Relies on unit 0 being active on entry, which the closing select(0) restores for the next
  // apply.
  auto select = [&](uint32_t unit) {
    if (unit == active) return;
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    active = unit;
  };
  for (const TextureBinding& binding : block.textures) {
    GlTexture* texture = binding.texture;
    if (texture == nullptr || texture->name == 0) continue;
    // Slot 0 maps to unit 1, which leaves unit 0 free. A slot of -1 would wrap round to unit 0, so
    // negative slots are rejected separately; the highest accepted slot is kTextureUnits - 2.
    const uint32_t unit = static_cast<uint32_t>(binding.binding) + 1u;
    if (binding.binding < 0 || unit >= static_cast<uint32_t>(kTextureUnits)) continue;
    // A binding's sampler state overrides the texture's own parameters while
    // it is named; they come back when a binding without one uses the texture.
    if (binding.sampler != nullptr) {
      select(0);
      texture->BeginSamplerOverride(*binding.sampler);
    } else if (texture->samplerOverride) {
      select(0);
      texture->EndSamplerOverride();
    }
    // Name and target are both compared because a GL unit keeps a separate binding for each
    // target.
    if (textureUnitBindings[unit] != texture->name || textureUnitTargets[unit] != texture->target) {
      select(unit);
      textureUnitBindings[unit] = texture->name;
      textureUnitTargets[unit] = texture->target;
      gl.BindTexture(texture->target, texture->name);
    }
    // A sampler uniform holds the plain unit number, 1 for slot 0, not GL_TEXTURE0 + 1. It is
    // stored in the program, so it needs sending again just when the unit for that location
    // changes.
    if (binding.location >= 0 && currentProgram != nullptr) {
      if (currentProgram->SamplerUnitChanged(binding.location, static_cast<int32_t>(unit))) {
        UseProgram(currentProgram);
        gl.Uniform1i(binding.location, static_cast<GLint>(unit));
      }
    }
  }
  select(0);
}

// An empty viewport list leaves the current viewports alone, while an empty scissor list turns the
// test off. The framebuffer is bound before the clears so that they land in the new target.
void GlStateCache::ApplyOutput(OutputState& output) {
  if (!output.viewports.empty()) ApplyViewports(output.viewports.data(), output.viewports.size());
  if (output.scissors.empty()) {
    ApplyScissor(false, 0, 0, 0, 0);
  } else {
    const ScissorRect& rect = output.scissors[0];
    ApplyScissor(true, rect.x, rect.y, rect.width, rect.height);
  }
  BindFramebuffer(output.framebuffer);
  // The flag alone clears nothing: a colour must be in the list, and just the first one is used.
  if ((output.clearFlags & kClearColour) != 0 && !output.clearColours.empty()) {
    const ClearColour& colour = output.clearColours[0];
    Gl().ClearColor(colour.r, colour.g, colour.b, colour.a);
    Gl().Clear(GL_COLOR_BUFFER_BIT);
  }
  if ((output.clearFlags & (kClearDepth | kClearStencil)) != 0) {
    ClearDepthStencilBuffers(output.clearStencil, output.clearFlags, output.clearDepth);
  }
}

}  // namespace hlx
