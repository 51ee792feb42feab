// The model component's draw: where its model comes from, when it is built
// again, and how the drawn model is rendered off screen and put into the
// interface.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "anim/AnimationPlayer.h"
#include "anim/ModelPose.h"
#include "core/buffer/ByteBuffer.h"
#include "interface/ComponentClasses.h"
#include "interface/InterfaceSet.h"
#include "interface/ComponentClientServices.h"
#include "model/RenderModel.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "model/sprite/SpriteFeatures.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "model/sprite/SpriteViewState.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/programs/CopyShaderSet.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/batches/ParticleBatchSet.h"
#include "text/Renderer2D.h"
#include "world/mapsquare/EntityModelSet.h"

namespace hlx {
namespace {

constexpr int32_t kModelComponentItemCount = 10;  // kind 4 shows the stack of ten
constexpr int32_t kModelComponentLightness = 64;

int32_t ModelSpritePowerOfTwo(int32_t value) {
  int32_t p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}

// A kind 1 model built on this thread from its file; null when the file
// does not decode.
SharedRef<RenderModel> BuildModelFile(const ModelComponent& component, int32_t id, const std::vector<uint8_t>& bytes,
                                      const MaterialTable* materials) {
  ByteBuffer buffer;
  buffer.Assign(bytes.data(), bytes.size());
  SharedRef<RenderModel> model = MakeShared<RenderModel>();
  model->modelIds.assign(1, static_cast<uint32_t>(id));
  if (!model->Decode(buffer)) return nullptr;
  if (!component.recolourFind.empty()) model->Recolour(component.recolourFind, component.recolourReplace);
  if (!component.retextureSources.empty()) {
    model->Retexture(component.retextureSources, component.retextureDestinations);
  }
  model->ScaleLightness(kModelComponentLightness);
  MaterialTable defaults;
  defaults.defaultEntry.valid = 1;
  model->ResolveMaterials(materials != nullptr ? *materials : defaults);
  for (MeshHandle& mesh : model->meshes) mesh->ApplyMaterialColours({});
  model->SortMeshes(nullptr);
  model->SetMeshFlag(0);
  model->ComputeBounds();
  model->ComputeBoneCentres();
  model->QuantisePositions();
  model->FinishBuild();
  return model;
}

Matrix ModelComponentRotation(const Matrix3& rotation) { return Transform::Build(rotation, {0, 0, 0}); }

}  // namespace

int32_t ModelAppearanceHash(const std::vector<uint8_t>& bytes) {
  uint32_t h = 0;
  for (uint8_t b : bytes) h = 31u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
  return static_cast<int32_t>(h);
}

void ModelSpriteTextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight) {
  const int32_t pw = ModelSpritePowerOfTwo(width);
  const int32_t ph = ModelSpritePowerOfTwo(height);
  if (pw <= 512 && ph <= 512) {
    textureWidth = textureHeight = 512;
  } else if (pw <= 1024 && ph <= 1024) {
    textureWidth = textureHeight = 1024;
  } else {
    textureWidth = pw;
    textureHeight = ph;
  }
}

bool ModelSpriteCoveredRect(const Aabb& viewBounds, const float* p, bool orthographic, int32_t w, int32_t h,
                            float reach, int32_t rect[4]) {
  if (viewBounds.IsEmpty() || !(reach >= 0.0f)) return false;
  const Vector3 size = viewBounds.max - viewBounds.min;
  const float grow = reach * std::max(size.x, std::max(size.y, size.z));
  if (!std::isfinite(grow)) return false;
  const Vector3 lo{viewBounds.min.x - grow, viewBounds.min.y - grow, viewBounds.min.z - grow};
  const Vector3 hi{viewBounds.max.x + grow, viewBounds.max.y + grow, viewBounds.max.z + grow};
  if (!orthographic && !(lo.z >= 1.0f)) return false;
  float minX = Aabb::kHuge, minY = Aabb::kHuge, maxX = -Aabb::kHuge, maxY = -Aabb::kHuge;
  for (int corner = 0; corner < 8; ++corner) {
    const float x = (corner & 1) != 0 ? hi.x : lo.x;
    const float y = (corner & 2) != 0 ? hi.y : lo.y;
    const float z = (corner & 4) != 0 ? hi.z : lo.z;
    // Column-major projection: perspective divides by z (its w), orthographic by 1.
    const float ndcX = orthographic ? p[0] * x + p[12] : p[0] * x / z + p[8];
    const float ndcY = orthographic ? p[5] * y + p[13] : p[5] * y / z + p[9];
    minX = std::min(minX, ndcX);
    maxX = std::max(maxX, ndcX);
    minY = std::min(minY, ndcY);
    maxY = std::max(maxY, ndcY);
  }
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return false;
  const auto toPixel = [](float ndc, int32_t size, float bias) {
    const double pixel = std::floor((static_cast<double>(ndc) + 1.0) * 0.5 * size + bias);
    return static_cast<int32_t>(std::clamp(pixel, 0.0, static_cast<double>(size)));
  };
  const int32_t x1 = toPixel(minX, w, -1.0), x2 = toPixel(maxX, w, 2.0);
  // NDC y grows upwards; the rectangle's rows count from the top.
  const int32_t y1 = h - toPixel(maxY, h, 2.0), y2 = h - toPixel(minY, h, -1.0);
  rect[0] = x1;
  rect[1] = y1;
  rect[2] = std::max(0, x2 - x1);
  rect[3] = std::max(0, y2 - y1);
  return true;
}

float ModelComponentAngle(int32_t value, bool freeCamera) {
  const int64_t units = freeCamera ? value : static_cast<int64_t>(value) * 8;
  int32_t t = static_cast<int32_t>(units % 16384);
  if (t < 0) t += 16384;
  if (t > 8192) t -= 16384;
  return static_cast<float>(t) * 0.0003834952f;
}

void ModelComponent::ReleaseGpuObjects() {
  // The player's sample task reads the drawn model: it ends first.
  if (animationPlayer && animationPlayer->Pending()) {
    try {
      animationPlayer->WaitReady();
    } catch (...) {
    }
  }
  requestModel.Reset();
  drawnSource.Reset();
  drawnModel.Reset();
  modelSet.Reset();
  previousModelSet.Reset();
  particleSets.reset();
  modelKey = -1;
  modelDirty = true;
  animationDirty = true;
}

void ModelComponent::OnDeviceReset(int32_t phase) {
  if (phase == 0) ReleaseGpuObjects();
}

ModelComponent::~ModelComponent() {
  // The player's sample task reads the player: it ends before the player
  // goes. What the task threw has no one left to hear it here.
  if (animationPlayer && animationPlayer->Pending()) {
    try {
      animationPlayer->WaitReady();
    } catch (...) {
    }
  }
}

void ModelComponent::Draw(InterfaceCanvas&, int32_t x, int32_t y) {
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  ModelComponentServices* models = services != nullptr ? services->ModelSprites() : nullptr;
  if (models != nullptr) DrawWith(*models, x, y);
}

void ModelComponent::DrawWith(ModelComponentServices& services, int32_t x, int32_t y) {
  if (!UpdateModel(services)) return;
  RenderModelSprite(services, x, y);
}

bool ModelComponent::UpdateModel(ModelComponentServices& services) {
  ModelComponentSources* sources = services.sources;
  // Without sources, or while builds wait, the model built before is drawn.
  if (sources == nullptr || !sources->ModelBuildAllowed()) return true;
  bool complete = false;  // a build completes at the end of this step
  SharedRef<RenderModel> model;
  if (objectId != -1) {
    // A shown item replaces the kind's source.
    if (modelDirty) {
      int32_t used = objectId;
      const int32_t count = objectCount > 1 ? objectCount : 1;
      if (IsDone(sources->GetItemModel(objectId, count, playerItemFlag != 0, used, model))) {
        requestModel = model;
        modelKey = used;
        complete = true;
      }
    }
  } else {
    switch (modelKind) {
      case 1:
        if (!modelDirty) break;
        if (modelId == -1) {
          ReleaseModelRequest();
          complete = true;
          break;
        }
        {
          std::vector<uint8_t> bytes;
          if (!IsDone(sources->GetModelFile(modelId, bytes))) break;
          // A file that does not decode completes the build with no model,
          // so it is not decoded again on every draw.
          requestModel = BuildModelFile(*this, modelId, bytes, sources->Materials());
          modelKey = modelId;
          complete = true;
        }
        break;
      case 2:
      case 6:
        if (IsDone(sources->GetDefinitionModel(modelKind == 6 ? 1 : 0, modelId, model))) {
          requestModel = model;
          modelKey = modelId;
          complete = true;
        }
        break;
      case 4:
        if (!modelDirty) break;
        {
          int32_t used = modelId;
          if (IsDone(sources->GetItemModel(modelId, kModelComponentItemCount, false, used, model))) {
            requestModel = model;
            modelKey = used;
            complete = true;
          }
        }
        break;
      case 3:
      case 5:
      case 7: {
        const ModelComponentEntity& entity = sources->FindEntity(modelId);
        if (!entity.exists) return false;
        // Another player's appearance is shown only while it is the one the
        // component was made for.
        if (modelId >= 0 && !entity.localPlayer && ModelAppearanceHash(entity.appearance) != sourceParameter) {
          return false;
        }
        if (modelKind == 5 && entity.appearanceVersion > appearanceSerial) {
          modelDirty = true;
          appearanceSerial = entity.appearanceVersion;
        }
        if (entity.baseSerial != -1) {
          const int32_t key =
              modelKind == 7 ? static_cast<int32_t>(static_cast<uint32_t>(entity.baseSerial) |
                                                    static_cast<uint32_t>(sourceParameter) << 16)
                             : entity.baseSerial;
          if (key != modelKey) {
            ReleaseModelHandles();
            modelKey = key;
          }
        }
        if (modelKind == 7 && !modelDirty) break;
        const int32_t selectors[3] = {modelId >> 16, modelId & 0xFFFF, sourceParameter};
        if (IsDone(sources->GetEntityModel(modelKind, modelId, selectors, model))) {
          requestModel = model;
          complete = true;
        }
        break;
      }
      case 8:
      case 9:
        if (!modelDirty) break;
        if (sources->ContainerEntryExists(modelId)) {
          requestModel = MakeShared<RenderModel>();  // stage 0: nothing of a model is drawn
        } else {
          ReleaseModelRequest();
        }
        modelKey = modelKind == 8 ? modelId : (modelId | 0x10000);
        complete = true;
        break;
      default:
        // No source: the request goes, the model shown stays.
        ReleaseModelRequest();
        break;
    }
  }
  if (!complete || !modelDirty) return true;
  // A built model with an animation waits for the animation's state (the
  // model shown before stays until then).
  SequenceAssetSource* sequences = sources->Sequences();
  // A set made for an animation id that has since changed is not waited for.
  if (modelSet && modelSet->sequenceId != animationId) modelSet.Reset();
  const int32_t tick = sources->AnimationTick();
  const uint64_t now = sources->AnimationClockNs();
  if (requestModel && requestModel->buildStage == 4 && animationId != -1 && sequences != nullptr) {
    if (!modelSet) MakeEntityModelSet(modelSet, sources->Workers(), sequences, animationId, 0, 0, 0, 0);
    if (!modelSet || !modelSet->Update(sequences, modelKey, nullptr, tick, now)) return true;
  }
  if (modelSet && !modelSet->state) return true;
  // A restart of the same animation carries on where the old one stood.
  if (animationDirty && modelSet && previousModelSet && previousModelSet->state &&
      previousModelSet->sequenceId == modelSet->sequenceId) {
    modelSet->state->SetPosition(tick, previousModelSet->state->CurrentPosition(), 0, now);
  }
  // The build completes: the drawn model becomes a private copy of the
  // finished one, whose GPU buffers it draws with.
  modelDirty = false;
  animationDirty = false;
  // The emitters of the model shown so far go with it.
  particleSets.reset();
  if (requestModel) {
    SharedRef<RenderModel> copy = MakeShared<RenderModel>();
    copy->Copy(*requestModel, 2);
    drawnModel = copy;
    drawnSource = requestModel;
  } else {
    drawnModel.Reset();
    drawnSource.Reset();
  }
  previousModelSet = modelSet;
  ReleaseModelRequest();
  return true;
}

bool ModelComponent::AnimateDrawnModel(ModelComponentSources& sources) {
  if (!drawnModel || !previousModelSet || !previousModelSet->state) return false;
  if (!animationPlayer) {
    AnimationPlayerPool::Ptr made = NewAnimationPlayer();
    if (!made) return false;
    animationPlayer = std::shared_ptr<AnimationPlayer>(std::move(made));
  }
  // The player's clock is set between its sample tasks, never under one.
  const ModelComponentSources::ClockFunction clock = sources.AnimationClock();
  if (animationPlayer->clock != clock) {
    if (animationPlayer->Pending()) {
      try {
        animationPlayer->WaitReady();
      } catch (...) {
      }
    }
    animationPlayer->clock = clock;
  }
  const int32_t tick = sources.AnimationTick();
  const uint64_t now = sources.AnimationClockNs();
  EntityModelSet& set = *previousModelSet;
  set.Advance(tick, 0, now);
  if (set.finished != 0 || set.state->finished != 0) {
    set.state->Start(tick, 0, now);
    set.finished = 0;
  }
  set.BuildPose(0, *animationPlayer, false);
  drawnModel->SetAnimationPlayer(animationPlayer.get());
  drawnModel->UpdateAnimation(tick, now);
  // The frame is drawn now: its sample is waited for and its bones go into
  // the meshes of the drawn copy, which the sprite draws with.
  return PoseModelMeshesWhenSampled(*drawnModel, *animationPlayer);
}

ParticleBatchSetList* ModelComponent::PlaceParticles(ModelComponentSources* sources, const Matrix& camera) {
  ParticleContext* particles = sources != nullptr ? sources->Particles() : nullptr;
  // Sets of another (an earlier renderer's) context are not drawn again.
  if (particleSets && particleSets->Context() != particles) particleSets.reset();
  if (particles == nullptr || particles->system == nullptr || !drawnModel) return nullptr;
  // Emitters are placed once the system knows their types, as the world's are.
  ParticleSystem& system = *particles->system;
  if (drawnModel->tripleAnchors.empty() || system.particleTypes.empty() || system.effectorTypes.empty()) {
    return nullptr;
  }
  // Drawn only in this component's own view: the emitters stand in its view space.
  if (!particleSets) particleSets = std::make_shared<ParticleBatchSetList>(particles, true);
  // The animated copy carries the player that poses the emitters' bones.
  particleSets->Place(*drawnModel, camera, nullptr);
  return particleSets.get();
}

bool ModelComponent::RenderModelSprite(ModelComponentServices& services, int32_t x, int32_t y) {
  if (!drawnModel || services.context == nullptr || services.targets == nullptr || services.drawer == nullptr ||
      services.view == nullptr || services.renderer2D == nullptr) {
    return false;
  }
  RenderModel& model = *drawnModel;
  RenderContext& context = *services.context;
  // 9. The animation steps with every draw.
  if (services.sources != nullptr) AnimateDrawnModel(*services.sources);
  Renderer2D& renderer = *services.renderer2D;
  // 1.-5. Lift, zoom, target and texture sizes, centre.
  const int32_t lift = objectId != -1 ? static_cast<int32_t>(model.bounds.max.y) >> 1 : 0;
  const int32_t zoomX = designWidth > 0 ? width * 512 / designWidth : 512;
  const int32_t zoomY = designHeight > 0 ? height * 512 / designHeight : 512;
  const int32_t x0 = services.viewport[0], y0 = services.viewport[1];
  const int32_t viewWidth = services.viewport[2] - x0, viewHeight = services.viewport[3] - y0;
  const float scale = services.scale;
  const int32_t w = static_cast<int32_t>(std::lround(static_cast<float>(viewWidth) * scale));
  const int32_t h = static_cast<int32_t>(std::lround(static_cast<float>(viewHeight) * scale));
  if (w <= 0 || h <= 0 || viewWidth <= 0 || viewHeight <= 0) return false;
  int32_t textureWidth = 0, textureHeight = 0;
  ModelSpriteTextureSize(w, h, textureWidth, textureHeight);
  int32_t cx = width / 2 + x - x0;
  int32_t cy = height / 2 + y - y0;
  const bool freeCamera = cameraMode;
  if (!freeCamera) {
    cx += (zoomX * offsetX) >> 9;
    cy += (zoomY * offsetY) >> 9;
  }
  const int32_t depthScale = freeCamera ? zoom : zoom * 4;

  // 6. The two targets, shared by every model component of this size.
  renderer.FlushIfPending();
  char name[64];
  TextureDesc colour;
  colour.width = textureWidth;
  colour.height = textureHeight;
  colour.format = 7;
  colour.samples = 1;
  colour.levels = 1;
  std::snprintf(name, sizeof name, "ModelSpriteResolve_%u%u", static_cast<unsigned>(textureWidth),
                static_cast<unsigned>(textureHeight));
  std::shared_ptr<RenderTarget> resolve =
      services.targets->CreateNamedRenderTarget(name, 0x0DE1, &colour, 1, TextureDesc{},
                                                 RenderTargetFlags::kDiscardContents);
  TextureDesc depth = colour;
  depth.format = 22;
  std::snprintf(name, sizeof name, "ModelSprite_%u%u", static_cast<unsigned>(textureWidth),
                static_cast<unsigned>(textureHeight));
  std::shared_ptr<RenderTarget> sprite = services.targets->CreateNamedRenderTarget(name, 0x0DE1, &colour, 1, depth,
                                                                                       RenderTargetFlags::kDiscardContents);
  GlTexture* resolveTexture = resolve && !resolve->ColourTextures().empty() ? resolve->ColourTextures()[0] : nullptr;
  if (!sprite || resolveTexture == nullptr) {
    if (resolve) services.targets->Release(resolve);
    if (sprite) services.targets->Release(sprite);
    return false;
  }

  {
    // 7. The 2-D layer sees the viewport while the model is rendered; it gets
    // its own size back after the blit.
    VirtualSizeScope sizeScope(renderer);
    renderer.SetVirtualSize(viewWidth, viewHeight);

    // 8. The camera.
    Matrix camera;
    const float rx = ModelComponentAngle(rotationX, freeCamera);
    const float ry = ModelComponentAngle(rotationY, freeCamera);
    const float rz = ModelComponentAngle(rotationZ, freeCamera);
    Matrix::Multiply(camera, ModelComponentRotation(Matrix3::RotationZ(rz)),
                     ModelComponentRotation(Matrix3::RotationY(ry)));
    if (freeCamera) {
      Matrix::Multiply(camera, camera, ModelComponentRotation(Matrix3::RotationX(rx)));
      Matrix::Multiply(camera, camera,
                       Transform::Build(Matrix3{}, {static_cast<float>(offsetX), static_cast<float>(offsetY),
                                                    static_cast<float>(offsetZ)}));
    } else {
      const Matrix move = Transform::Build(
          Matrix3{}, {static_cast<float>(positionOffsetX * 4), -static_cast<float>(lift + positionOffsetY * 4),
                      static_cast<float>(positionOffsetY * 4)});
      Matrix::Multiply(camera, camera, move);
      Matrix::Multiply(camera, camera, ModelComponentRotation(Matrix3::RotationX(-rx)));
      camera.At(3, 2) += static_cast<float>(depthScale);
    }

    // 9. The model's particle emitters, placed under the camera every draw
    // and simulated by the client's particle pass as the world's are.
    ParticleBatchSetList* particles = PlaceParticles(services.sources, camera);

    // 10.-12. Bounds (grown by the particles), depth range and projection.
    Aabb bounds = model.bounds;
    if (!bounds.IsEmpty()) bounds.Transform(camera);
    if (particles != nullptr) {
      for (const ParticleBatch* batch : particles->batches) {
        if (batch != nullptr && batch->particleTotal > 0 && !batch->bounds.IsEmpty()) bounds.Merge(batch->bounds);
      }
    }
    float nearZ = bounds.min.z - static_cast<float>(zoom);
    const float farZ = bounds.max.z + static_cast<float>(zoom);
    // A model reaching behind the camera would give a range through zero,
    // which projects nothing sensible: the range starts in front of it.
    if (!(nearZ >= 1.0f)) nearZ = 1.0f;
    SpriteModelView view;
    view.modelView = camera;
    float* p = view.projection;
    const float W = static_cast<float>(viewWidth), H = static_cast<float>(viewHeight);
    const float zx = static_cast<float>(zoomX), zy = static_cast<float>(zoomY);
    const bool depthUsable = farZ > nearZ;
    if (!orthographic) {
      p[0] = 2.0f * zx / W;
      p[5] = 2.0f * zy / H;
      p[8] = 2.0f * static_cast<float>(cx) / W - 1.0f;
      p[9] = 1.0f - 2.0f * static_cast<float>(cy) / H;
      p[10] = depthUsable ? (farZ + nearZ) / (farZ - nearZ) : 1.0f;
      p[11] = 1.0f;
      p[14] = depthUsable ? 2.0f * farZ * nearZ / (nearZ - farZ) : 0.0f;
    } else {
      const float s = static_cast<float>(depthScale);
      const float left = -s * static_cast<float>(cx) / zx, right = s * (W - static_cast<float>(cx)) / zx;
      const float top = -s * static_cast<float>(cy) / zy, bottom = s * (H - static_cast<float>(cy)) / zy;
      if (right != left && bottom != top) {
        p[0] = 2.0f / (right - left);
        p[5] = 2.0f / (bottom - top);
        p[10] = depthUsable ? 2.0f / (farZ - nearZ) : 0.0f;
        p[12] = (left + right) / (left - right);
        p[13] = (top + bottom) / (bottom - top);
        p[14] = depthUsable ? (farZ + nearZ) / (nearZ - farZ) : 0.0f;
        p[15] = 1.0f;
      }
    }

    // 13. The component's lights in the view, the view's own put back after.
    SpriteViewState& viewState = *services.view;
    SpriteLightingScope lightingScope(viewState);
    SpriteLighting lighting = viewState.Lighting();
    const float length = std::sqrt(lightDirection[0] * lightDirection[0] + lightDirection[1] * lightDirection[1] +
                                   lightDirection[2] * lightDirection[2]);
    if (length > 0.0f) {
      for (float& d : lightDirection) d /= length;
    }
    for (int i = 0; i < 3; ++i) {
      lighting.firstColour[i] = lightIntensity * lightColour[i];
      lighting.secondColour[i] = ambientIntensity * lightColour[i];
      lighting.sunDirection[i] = -lightDirection[i];
    }
    viewState.SetLighting(lighting);
    for (int i = 0; i < 3; ++i) {
      view.lightDirection[i] = lighting.sunDirection[i];
      view.lightColour[i] = lighting.firstColour[i];
      view.ambientColour[i] = lighting.secondColour[i];
    }

    // 14. Feature switches.
    bool meshFeature = false;
    for (const MeshHandle& mesh : model.meshes) {
      meshFeature = meshFeature || (mesh && (mesh->state.meshFlags & 0x4) != 0);
    }
    SpriteFeatureOverride features(viewState, ModelComponentFeatures(meshFeature));

    // 15. Rendered off screen, then resolved into the texture the blit reads.
    // Depth writes and the whole target: the 2-D layer may have left either off.
    // Only the part of the render the model can cover is cleared, copied
    // and blitted: the rest of the whole-viewport render is clear and
    // changes no pixel of the frame (see ModelSpriteCoveredRect).
    RenderModel& drawn = drawnSource ? *drawnSource : model;
    int32_t covered[4] = {0, 0, w, h};
    // An animated copy can move its vertices anywhere its bones take them,
    // past any box built for the unposed model: it keeps the whole render.
    const bool posed = &drawn != &model;
    const bool animated = posed && previousModelSet && previousModelSet->state;
    // The particles' boxes lie in the grown bounds. A model no animation
    // poses, without billboards or particles, lies within its own box; a
    // billboard's quad (the box holds its centre) and a particle may reach
    // beyond it.
    const Aabb& coverBounds = bounds;
    const bool still = !animated && drawn.billboards.empty() && model.billboards.empty() && particles == nullptr;
    if (animated ||
        !ModelSpriteCoveredRect(coverBounds, view.projection, orthographic, w, h, still ? 0.0f : 1.0f, covered)) {
      covered[0] = covered[1] = 0;
      covered[2] = w;
      covered[3] = h;
    }
    const int32_t coverX = covered[0], coverWidth = covered[2], coverHeight = covered[3];
    const int32_t coverRow = h - covered[1] - coverHeight;  // the render's rows count from the bottom
    if (coverWidth > 0 && coverHeight > 0) {
      context.SetDepthStencilState(DefaultRenderStates::Get().depthStencil[0]);
      context.SetScissor(true, coverX, coverRow, coverWidth, coverHeight);
      context.Clear(sprite.get(), 0.0f, 0.0f, 0.0f, 0.0f);
      context.ClearDepthStencil(sprite.get(), DepthClearFlags(sprite->depthTexture), 1.0f, 0);
      context.SetFramebuffer(sprite.get());
      context.SetViewport(Viewport{0, 0, w, h, 0.0f, 1.0f});
      // The finished model holds the buffers; the private copy the pose.
      if (posed) view.posed = &model;
      view.records = particles;
      if (model.buildStage == 4 || particles != nullptr) services.drawer->DrawModel(context, drawn, view);
      context.SetScissor(false, 0, 0, 0, 0);
      if (services.postPass != nullptr) {
        const Viewport covered{coverX, coverRow, coverWidth, coverHeight, 0.0f, 1.0f};
        services.postPass->Run(context, *sprite, 0, 0, &covered);
        context.SetFramebuffer(sprite.get());
      }
      // Resolved by a draw: an image copy would make a software rasteriser
      // finish the frame so far before this thread could go on.
      const Viewport resolved{coverX, coverRow, coverWidth, coverHeight, 0.0f, 1.0f};
      context.CopyToRenderTarget(resolve.get(), kCopyColour | kCopySingleSampled | kCopyWithPrograms, &resolved);
      context.RestoreDefaultFramebuffer();

      // 16. The rendered rectangle over the viewport, in physical pixels; the
      // texture's rows run bottom up.
      renderer.SetVirtualSize(context.Width(), context.Height());
      const int32_t px = static_cast<int32_t>(std::lround(static_cast<float>(x0) * scale));
      const int32_t py = static_cast<int32_t>(std::lround(static_cast<float>(y0) * scale));
      const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
      const float u0 = static_cast<float>(coverX) / tw, u1 = static_cast<float>(coverX + coverWidth) / tw;
      const float vTop = static_cast<float>(coverRow + coverHeight) / th, vBottom = static_cast<float>(coverRow) / th;
      renderer.DrawTexturedQuad(px + coverX, py + covered[1], coverWidth, coverHeight, resolveTexture, u0, vTop, u1,
                                vBottom);
      renderer.FlushIfPending();
    }
  }

  // 17. The targets go back to the pool.
  services.targets->Release(resolve);
  if (drawnCallback) drawnCallback();
  services.targets->Release(sprite);
  return true;
}

}  // namespace hlx
