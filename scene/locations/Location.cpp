/*
 * Runs the world's locations as scene nodes: their ground steps, animations, outlines and render
 * items. An entity's tick first brings its model set up to date, then lights the model, writes its
 * outline, and last steps the set that poses it. Animations flow from pendingAnimation or
 * definitionAnimation into the set, and one that ends comes back through AnimationEnded, which
 * draws the next. Ground steps are raised with mode 1 and lowered with mode 2, so a raise has to
 * be answered by one lower with the same steps. Static locations have no model set and carry their
 * steps ready-made.
 */
#include "scene/locations/Location.h"
#include "scene/locations/LocationAnimationPick.h"
#include "scene/locations/LocationSubmission.h"
#include "scene/node/SceneDrawPass.h"

#include "core/random/Random30.h"
#include "scene/node/AmbientTransition.h"
#include "scene/node/WorldMap.h"
#include "scene/actors/Actor.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/locations/LocationTick.h"

namespace hlx {

// A definition of 2 by 3 tiles has width 2 and length 3 unturned, and width 3 and length 2 at
// rotation 1.
int32_t FootprintWidth(const LocationDefinitionFacts& d, int32_t rotation) {
  return IsOddRotation(rotation) ? d.sizeY : d.sizeX;
}

int32_t FootprintLength(const LocationDefinitionFacts& d, int32_t rotation) {
  return IsOddRotation(rotation) ? d.sizeX : d.sizeY;
}

Location::Location(TransformNode* t, SharedRef<SceneOwner> o, int32_t k, int32_t l, int32_t code)
    : SceneNode(t, std::move(o), k, l), classCode(code) {
  ownsTransform = true;
}

Location::~Location() = default;

// The definition getters return references, so a location without a definition needs one empty ref
// that outlives the call.
const LocationDefinitionRef& Location::EmptyDefinition() {
  static const LocationDefinitionRef empty;
  return empty;
}

const LocationDefinitionRef& Location::GetDefinitionRef() { return EmptyDefinition(); }
const LocationDefinitionRef& Location::GetBaseDefinitionRef() { return EmptyDefinition(); }

// --- LocationEntity ---

LocationEntity::LocationEntity(TransformNode* t, SharedRef<SceneOwner> o, int32_t lvl, int32_t locationId,
                               const LocationShapePlacement& p, uint8_t flag, uint8_t noContribution, int32_t tx,
                               int32_t ty, int32_t cx, int32_t cy, const SharedRef<RenderModel>& m)
    : Location(t, std::move(o), 0, lvl, kEntityClass),
      id(locationId),
      placement(p),
      modelFlag(flag),
      noTileContribution(noContribution),
      x(tx),
      y(ty),
      cellX(cx),
      cellY(cy),
      variantId(locationId) {
  model.model = m;
  // Bounds are taken only from a model that is ready at construction; InitFromChange and Create
  // pass none, so their transforms get no bounds here.
  if (model.Poll() && model.model && !model.model->bounds.IsEmpty() && transform != nullptr) {
    TransformNode::SetLocalBounds(transform, model.model->bounds);
  }
}

SharedRef<LocationEntity> LocationEntity::InitFromChange(TransformNode* t, SharedRef<SceneOwner> o, int32_t lvl,
                                                         int32_t locationId, const LocationShapePlacement& p, int32_t tx,
                                                         int32_t ty, int32_t cx, int32_t cy,
                                                         const SharedRef<SpawnedLocation>& change,
                                                         const SharedRef<LocationPayload>& data) {
  const uint8_t flag = p.shape == 2 ? 1 : 0;
  SharedRef<LocationEntity> e =
      MakeShared<LocationEntity>(t, std::move(o), lvl, locationId, p, flag, 0, tx, ty, cx, cy, SharedRef<RenderModel>());
  // On failure the transform node is not destroyed here, since the caller supplied it; Create,
  // which makes its own node, gives it back.
  if (!e) return e;
  e->changeRecord = change;
  e->payload = data;
  // This mark makes Show raise the ground and ReleaseRenderResources lower it. Create leaves it at
  // 0, so neither touches the ground for its entities unless it is set later.
  e->appliesTileContribution = 1;
  return e;
}

SharedRef<LocationEntity> LocationEntity::Create(SharedRef<SceneOwner> o, int32_t lvl, int32_t locationId,
                                                 const LocationShapePlacement& p, int32_t tx, int32_t ty, int32_t cx,
                                                 int32_t cy) {
  TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
  if (t == nullptr) return {};
  const uint8_t flag = p.shape == 2 ? 1 : 0;
  SharedRef<LocationEntity> e = MakeShared<LocationEntity>(t, std::move(o), lvl, locationId, p, flag, 0, tx, ty, cx,
                                                           cy, SharedRef<RenderModel>());
  if (!e) TransformNode::Destroy(t);
  return e;
}

LocationEntity::~LocationEntity() {
  // Must run before the model is reset, because lowering the ground works out the offset from the
  // model's bounds again. The qualified name states that this class's version runs, as virtual
  // calls in a destructor do not reach further derived classes.
  LocationEntity::ReleaseRenderResources();
  // The model's meshes point at the set's player: they let go first.
  if (modelSet) modelSet->Detach();
  modelSet.reset();
  model.Reset();
}

void LocationEntity::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  if (hidden != 0 || !model.model || transform == nullptr) return;
  // Roofs above the shown levels (or in the frame's roof mask) stay out.
  SceneOwner* world = SubmissionWorld();
  // Decided before anything is added, so a location that is left out leaves the item untouched.
  if (world != nullptr && !SubmitsLocation(SubmitFactsOf(*this), LocationPass{pass.flags, pass.level}, SubmitWorldOf(*world))) {
    return;
  }
  if (RenderItemPart* part = item.Add(*model.model, transform->world)) part->canopyCut = true;
}

void LocationEntity::ReleaseRenderResources() {
  // A visible contributing location takes its ground steps with it.
  if (appliesTileContribution != 0 && hidden == 0 && currentDefinition && owner) ApplyTileContribution(2);
  // Clearing the mark keeps a second call, such as the destructor's after an earlier release, from
  // lowering the ground twice.
  appliesTileContribution = 0;
}

// Holds one request: a newer one replaces one still waiting. UpdateModelSet hands it to the set
// once the model is finished.
void LocationEntity::PlayAnimation(int32_t animation, int32_t a, int32_t b, int32_t c) {
  pendingAnimation = animation;
  pendingA = a;
  pendingB = b;
  pendingC = c;
  AdvanceStage();
}

// Zero until there is a current definition; the base definition does not stand in here, as it can
// in ApplyTileContribution.
int32_t LocationEntity::GetFootprintLength() {
  return currentDefinition ? FootprintLength(*currentDefinition, placement.rotation) : 0;
}

int32_t LocationEntity::GetFootprintWidth() {
  return currentDefinition ? FootprintWidth(*currentDefinition, placement.rotation) : 0;
}

bool LocationEntity::HasPreciseHitTest() { return currentDefinition && currentDefinition->noPreciseHit == 0; }

void LocationEntity::UpdateHighlight(int32_t f, bool force, float time, int32_t styleMode, int32_t viewState) {
  if (!HighlightActive(styleMode, viewState)) return;
  const LocationDefinitionFacts* d = currentDefinition.get();
  if (d == nullptr || d->modelCount == 0) return;
  if (frameFlag == 0 && d->animationKind == 8) return;
  if (d->frameLock != 0) return;
  // Unforced stamps must follow on without a gap: with frame at 100, 101 is taken but 105 leaves
  // it at 100.
  if (force || f == frame + 1) frame = f;
  // A negative time keeps the last frameTime.
  if (time >= 0.0f) frameTime = time;
}

// True means settled, not that the ground changed: a location that contributes nothing also
// answers true. The steps are worked out afresh on each call and not stored, so mode 2 takes back
// exactly what mode 1 added only while the definitions, placement and model bounds are the same.
bool LocationEntity::ApplyTileContribution(int32_t mode) {
  const bool ready = model.Poll();
  if (!ready && (model.model || model.request)) return false;
  if (!owner) return false;
  if (noTileContribution != 0) return true;
  const LocationDefinitionFacts* cur = currentDefinition.get();
  const LocationDefinitionFacts* base = baseDefinition.get();
  int32_t h = 0;
  bool contributes = false;
  const int32_t shape = placement.shape;
  if (shape == 10 || shape == 11) {
    // These shapes leave h at 0, so their whole contribution is the offset taken from the model's
    // top.
    contributes = (cur != nullptr && cur->solidKind == 1) || (base != nullptr && base->solidKind == 1);
  } else if (shape == 22) {
    h = cur != nullptr ? cur->groundRaise : 0;
    // The base definition's raise counts when the current definition is missing or has none.
    if (h == 0 && base != nullptr) h = base->groundRaise;
    contributes = h != 0;
  }
  if (!contributes) return true;
  WorldMap* map = owner->GetGroundMap();
  if (map == nullptr) return true;
  int32_t o = 0;
  if (ready && model.model && model.model->buildStage == 4) {
    // The fraction is dropped: a model whose top is at 96.7 gives an offset of 96.
    o = model.model->bounds.IsEmpty() ? 0 : static_cast<int32_t>(model.model->bounds.max.y);
  } else if (h == 0) {
    // Without a finished model there is no offset, so with no raise either nothing is left to
    // apply. A non-zero raise goes on with offset 0.
    return true;
  }
  // Contributing required one of the two definitions, so base is not null when cur is.
  const LocationDefinitionFacts& d = cur != nullptr ? *cur : *base;
  const int32_t w = FootprintWidth(d, placement.rotation);
  const int32_t l = FootprintLength(d, placement.rotation);
  if (mode == 1) map->RaiseGround(GetRenderLevel(), x, y, w, l, h, o);
  if (mode == 2) map->LowerGround(GetRenderLevel(), x, y, w, l, h, o);
  return true;
}

namespace {

// The one animation a definition lists, or -1 (none, or more than one).
int32_t SingleAnimation(const LocationDefinitionRef& d) {
  return d && d->animations.size() == 1 ? d->animations.front().id : -1;
}

// The default animation of a new model set: the current definition's single
// animation, else the base definition's.
int32_t DefaultAnimation(const LocationDefinitionRef& current, const LocationDefinitionRef& base) {
  const int32_t a = SingleAnimation(current);
  return a != -1 ? a : SingleAnimation(base);
}

}  // namespace

void LocationEntity::Show() {
  hidden = 0;
  if (appliesTileContribution != 0) {
    // Without a current definition nothing is raised or played, though the entity already counts
    // as shown.
    if (!currentDefinition) return;
    ApplyTileContribution(1);
  }
  if (modelSet && currentDefinition) {
    const int32_t a = DefaultAnimation(currentDefinition, baseDefinition);
    if (a != -1) modelSet->PlayDefaultSequence(a);
  }
}

int32_t LocationEntity::GetCurrentAnimation() const {
  if (pendingAnimation != -1) return pendingAnimation;
  return definitionAnimation;
}

bool LocationEntity::UpdateModelSet() {
  const int32_t current = GetCurrentAnimation();
  const bool keep = currentDefinition && currentDefinition->keepModelSet != 0;
  // Only an idle set is dropped. One still playing falls through and is kept, which lets a
  // handed-over pending animation finish after pendingAnimation has gone back to -1.
  if (current == -1 && !keep) {
    if (!modelSet) return true;
    if (modelSet->Idle()) {
      // The model points at the set's player, so it must let go before the set is destroyed.
      modelSet->Detach();
      modelSet.reset();
      return true;
    }
  }
  // The set poses the entity's finished model; while it builds there is nothing to pose.
  const bool ready = model.Poll();
  // False only while a request is outstanding; with no model and no request there is nothing to
  // wait for.
  if (!ready || !model.model) return !model.request;
  if (model.model->buildStage != 4) return true;
  if (!modelSet) {
    if (modelSetMaker == nullptr) return true;
    modelSet = modelSetMaker->MakeModelSet(*this);
    if (!modelSet) return false;
    if (!currentDefinition || currentDefinition->noDefaultAnimation == 0) {
      const int32_t a = DefaultAnimation(currentDefinition, baseDefinition);
      if (a != -1) modelSet->PlayDefaultSequence(a);
      // A definition of several animations has no default: the one chosen plays.
      if (pendingAnimation == -1 && current != -1 && current != a) modelSet->PlaySequence(current, 0, 0, 0);
    }
  }
  if (pendingAnimation == -1) return true;
  modelSet->PlaySequence(pendingAnimation, pendingA, pendingB, pendingC);
  // Cleared so that the request is handed over once; otherwise each tick would start it afresh.
  pendingAnimation = -1;
  pendingB = 0;
  pendingC = 0;
  return true;
}

void LocationEntity::UpdateOutline(SceneOwner& world, uint32_t tick) {
  RenderModel* shown = model.model.get();
  if (shown == nullptr) return;
  const auto clear = [shown] {
    // Element 3 holds the alpha, so a model that shows no outline is not cleared again every tick.
    if (shown->highlightColour[3] > 0.0f) shown->ClearHighlight();
  };
  const HighlightView* view = world.GetHighlightView();
  if (view == nullptr || !view->On()) return clear();
  EntityHighlightFacts facts;
  if (const LocationDefinitionFacts* d = currentDefinition.get()) {
    facts.emptyOptions = d->optionsEmpty != 0;
    facts.suppress = d->suppressHighlight != 0;
    facts.interactionType = d->interactionType;
    facts.typeNineTarget = d->typeNineTarget != 0 ? 1 : 0;
  } else {
    facts.hasDefinition = false;
  }
  const EntityHighlightChoice choice = ChooseEntityHighlight(facts, frameMark == HighlightFade::kIdle);
  if (choice.cleared) return clear();
  // Runs before the state is filled, so the style is weighed with this tick's fade values.
  StepLocationHighlight(frame, frameBase, frameMark, static_cast<int32_t>(tick), view->deltaSeconds);
  HighlightFade state;
  state.lastHighlightCycle = frame;
  state.highlightIntensity = frameTime;
  state.fadeLength = frameBase;
  state.fadeCounter = frameMark;
  state.timeFactor = choice.factor;
  HighlightResult r;
  // A style that yields nothing must also remove the colour an earlier tick left on the model.
  if (!HighlightStyle::Evaluate(ProcessHighlightStyles().styles[choice.entry], state, view->distances, r)) {
    return clear();
  }
  for (int c = 0; c < 3; ++c) shown->highlightColour[c] = r.colour[c];
  shown->highlightColour[3] = r.alpha;
  shown->highlightMode = r.width;
}

void LocationEntity::Tick(uint32_t tick) {
  // Still locations without a set skip the work, so keepModelSet alone does not get a set made
  // here.
  if (modelSet || GetCurrentAnimation() != -1) UpdateModelSet();
  // The model is lit as the map square it stands on.
  SceneOwner* world = SubmissionWorld();
  if (world != nullptr && model.model && transform != nullptr) {
    const Vector3 at = GetWorldPosition(transform);
    // The frame time is turned from nanoseconds into whole milliseconds: 16700000 becomes 16.
    ApplySquareEnvironment(*world, at.x, at.z, world->FrameTimeNs() / 1000000u, model.model->ambient);
  }
  // Outlined, then the set steps and poses the model.
  if (world != nullptr) UpdateOutline(*world, tick);
  StepModelSet(tick);
}

void LocationEntity::StepModelSet(uint32_t tick) {
  if (!modelSet || !model.model) return;
  if (modelSet->Idle()) {
    // An idle set that still names a sequence is taken to have finished it; -1 means none was
    // started or AnimationEnded emptied the set.
    const int32_t finished = modelSet->Playing();
    if (finished != -1) {
      AnimationEnded(finished);
    } else if (const int32_t start = GetCurrentAnimation(); start != -1) {
      // A set that never started (no default animation) plays the entity's.
      modelSet->PlaySequence(start, 0, 0, 0);
    }
  }
  // Tested after the end check, so a hidden entity still has its ended animation followed up, but
  // its sequence does not advance.
  if (hidden != 0) return;
  modelSet->Step(static_cast<int32_t>(tick), model.model);
}

bool LocationEntity::AnimationEnded(int32_t finishedId) {
  if (!modelSet) return false;
  ++animationEnds;
  const auto list = [](const LocationDefinitionRef& d) { return d ? &d->animations : nullptr; };
  const int32_t picked = PickLocationAnimationOf(-1, list(currentDefinition), list(baseDefinition),
                                                 [] { return NextRandom30(kLocationAnimationDrawRange); });
  // Stored even when a pending animation goes first, so GetCurrentAnimation falls back to this
  // draw once the pending one is handed over.
  definitionAnimation = picked;
  switch (LocationAnimationFinished(finishedId, picked, pendingAnimation == -1)) {
    case LocationAnimationEnd::Restart:
      modelSet->PlaySequence(finishedId, 0, 0, 0);
      return true;
    case LocationAnimationEnd::Queue:
      modelSet->PlaySequence(picked, 0, 0, 0);
      return true;
    case LocationAnimationEnd::Ignore:
      break;
  }
  // The ended animation leaves the set: a pending one takes its place on
  // the next tick, and with nothing to play the set may go.
  modelSet->PlaySequence(-1, 0, 0, 0);
  return false;
}

// --- StaticLocation ---

StaticLocation::StaticLocation(TransformNode* t, SharedRef<SceneOwner> o, int32_t lvl)
    : Location(t, std::move(o), 12, lvl, kStaticClass) {}

StaticLocation::~StaticLocation() = default;

int32_t StaticLocation::GetFootprintLength() { return definition ? FootprintLength(*definition, rotation) : 0; }

int32_t StaticLocation::GetFootprintWidth() { return definition ? FootprintWidth(*definition, rotation) : 0; }

void StaticLocation::UpdateHighlight(int32_t f, bool force, float time, int32_t styleMode, int32_t viewState) {
  if (!HighlightActive(styleMode, viewState)) return;
  // Unlike for an entity, a missing definition does not stop the stamp.
  if (definition && definition->frameLock != 0) return;
  if (force || f == frame + 1) frame = f;
  if (time >= 0.0f) frameTime = time;
}

// The steps come from the stored heightStep and offsetStep, with no model to wait for; groundRaise
// only decides whether shape 22 contributes. Changing either step, the shape or the rotation
// between adding and removing would leave the ground uneven with what was added.
void StaticLocation::ApplyTileContribution(int32_t mode) {
  if (noTileContribution != 0 || !definition || !owner) return;
  const bool contributes = ((shape == 10 || shape == 11) && definition->solidKind == 1) ||
                           (shape == 22 && definition->groundRaise != 0);
  if (!contributes) return;
  WorldMap* map = owner->GetGroundMap();
  if (map == nullptr) return;
  const int32_t w = FootprintWidth(*definition, rotation);
  const int32_t l = FootprintLength(*definition, rotation);
  if (mode == 1) {
    map->RaiseGround(GetRenderLevel(), x, y, w, l, heightStep, offsetStep);
  } else {
    map->LowerGround(GetRenderLevel(), x, y, w, l, heightStep, offsetStep);
  }
}

}  // namespace hlx
