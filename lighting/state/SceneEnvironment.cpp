/*
 * Picks the environment record for the camera's position and turns it into timed targets for the
 * lighting blocks and the sky. Update selects and compares, merges an override where there is one,
 * and hands the result to Apply, which starts or settles the values; Evaluate then brings the sun,
 * fog and simple scattering to the frame's time. The changed flag links the two: Update raises it
 * and Evaluate drops it once the sky has settled. SetOverride only stores its data and a forced
 * flag, so it takes effect at the next Update that finds a record.
 */
#include "lighting/state/SceneEnvironment.h"

#include <algorithm>
#include <cmath>

#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/state/EnvironmentTransition.h"
#include "lighting/state/SkyState.h"
#include "world/update/EnvironmentProbeQueue.h"
#include "world/update/MapSquareNode.h"

namespace hlx {
namespace {

// A zero duration settles the value outright and any other starts a timed move, so callers need no
// branch for each transition.
template <typename T, typename V>
void Move(T& transition, const V& target, uint64_t duration, uint64_t now) {
  if (duration == 0) {
    transition.Settle(target);
  } else {
    transition.Start(target, duration, now);
  }
}

std::array<float, 3> Vec3(const float* v) { return {v[0], v[1], v[2]}; }

// An entry counts as absent only when it equals the default, id -1 and weight 0.
bool NoTables(const EnvironmentSet& set) {
  return std::all_of(set.begin(), set.end(), [](const EnvironmentWeight& pair) { return pair == EnvironmentWeight{}; });
}

}  // namespace

const SharedRef<EnvironmentRecord>* SceneEnvironment::SelectArea(const SquareEnvironment& square, int32_t squareX,
                                                                 int32_t squareZ, int32_t areaLevel, float cameraX,
                                                                 float cameraZ) {
  if (!square.Known()) return nullptr;
  // The negated test also turns away NaN, so the casts below see only finite values within range.
  if (!(std::fabs(cameraX) < 2147483520.0f && std::fabs(cameraZ) < 2147483520.0f)) return nullptr;
  const int64_t x = static_cast<int64_t>(cameraX);
  const int64_t z = static_cast<int64_t>(cameraZ);
  // Widened to 64 bits before the multiplication, so a large square index cannot overflow.
  const int64_t x0 = int64_t{squareX} * 32768;
  const int64_t z0 = int64_t{squareZ} * 32768;
  if (x < x0 || x > x0 + 32767 || z < z0 || z > z0 + 32767) return nullptr;
  // Dividing by 512 and shifting by 3 gives steps of 4096 units, and the mask keeps the index
  // among the square's 8 columns. Example: squareX 3 starts at 98304; x = 105000 gives 105000 /
  // 512 = 205, 205 >> 3 = 25 and 25 & 7 = column 1.
  const int32_t column = static_cast<int32_t>((x / 512) >> 3) & 7;
  const int32_t row = static_cast<int32_t>((z / 512) >> 3) & 7;
  return &square.At(areaLevel, column, row);
}

void SceneEnvironment::Colour(uint32_t word, bool linear, float out[3]) {
  // The lowest byte is ignored. Example: 0xFF800000 gives 1.0, 0.502 and 0.0; with linear set, the
  // green drops to about 0.22.
  out[0] = static_cast<float>((word >> 24) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((word >> 16) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((word >> 8) & 0xFF) / 255.0f;
  if (linear) {
    for (int i = 0; i < 3; ++i) out[i] = std::pow(out[i], 2.2f);
  }
}

void SceneEnvironment::FogDistances(const EnvironmentRecord& record, float viewDistance, float& start, float& end) {
  // The record's own end counts only when it is positive and within the view distance. With a view
  // distance of 100, a fogEnd of 60 gives 60, while 0 or 150 gives 100.
  end = viewDistance;
  if (record.fogEnd > 0.0f && viewDistance >= record.fogEnd) end = record.fogEnd;
  // The start is a fraction of the end that shrinks as fogStart grows: 0 gives about 0.931 of the
  // end and 1000 about 0.662. From about 3455 on the fraction is no longer positive and the start
  // is held at 0.
  const float scaled = 256.0f * end * (1.0f - (4.0f * static_cast<float>(record.fogStart) + 1024.0f) * 6.7367284e-05f);
  start = std::max(0.0f, scaled) / 256.0f;
}

bool SceneEnvironment::Update(const SquareEnvironment& square, int32_t squareX, int32_t squareZ, float cameraX,
                              float cameraZ, float viewDistance, uint64_t now, const SceneEnvironmentBlocks& blocks) {
  const SharedRef<EnvironmentRecord>* entry = SelectArea(square, squareX, squareZ, level, cameraX, cameraZ);
  // Without a record nothing is touched: the lighting keeps its last targets and a forced
  // transition stays waiting for a later call.
  if (entry == nullptr || !*entry) return false;
  // Records are compared by identity, not content. Areas that share one record cause no transition
  // between them, while equal records in separate objects do.
  if (entry->get() == applied.get() && !forcedTransition) return false;
  uint64_t duration = forcedTransition ? forcedDuration : kTransitionMilliseconds;
  // Before its first record the scene holds the renderer's built-in light
  // (a white sun of 1.5, brighter than most areas'), not an area's: fading
  // from it would show the world entry lit, and blooming, by no area at all.
  if (instant || !hasSkyBox || !applied) duration = 0;
  // The override is merged into a copy, so the area's shared record stays as it was.
  appliedRecord = serverOverride != nullptr ? Overridden(**entry, *serverOverride) : **entry;
  appliedDuration = duration;
  Apply(appliedRecord, duration, viewDistance, now, blocks);
  // Applied at once, the squares' lighting follows at once.
  if (duration == 0 && blocks.squareLighting != nullptr && !blocks.squareLighting->RefreshPending()) {
    blocks.squareLighting->RequestRefresh();
  }
  // The area's own record is remembered, not the merged copy, because the check above compares
  // against the square's entries.
  applied = *entry;
  changed = true;
  // Both are put back, so a forced transition lasts for one applied record only.
  forcedTransition = false;
  forcedDuration = kTransitionMilliseconds;
  return true;
}

EnvironmentRecord SceneEnvironment::Overridden(const EnvironmentRecord& area, const EnvironmentOverride& o) {
  // Starts from the defaults, so a field that is neither copied from the area below nor present in
  // the override ends at its default, not at the area's value.
  EnvironmentRecord r;
  r.sunColour = area.sunColour;
  std::copy(area.lightVector, area.lightVector + 3, r.lightVector);
  std::copy(area.lightFactors, area.lightFactors + 3, r.lightFactors);
  r.lightExtra = area.lightExtra;
  r.fogEnabled = area.fogEnabled;
  r.fogColour = area.fogColour;
  r.fogStart = area.fogStart;
  r.fogEnd = area.fogEnd;
  r.fogDensity = area.fogDensity;
  r.fogExponent = area.fogExponent;
  r.fogExtra = area.fogExtra;
  std::copy(area.triple, area.triple + 3, r.triple);
  r.idA = area.idA;
  std::copy(area.pairList, area.pairList + 3, r.pairList);
  // One flat index covers all fields: 0 to 5 sun, 6 to 11 fog, 12 to 19 tone values, ids and
  // pairs, 20 to 26 tone mapping, 27 to 34 scattering, 35 to 44 the rest. The numbers below must
  // match whatever fills the array.
  const auto has = [&](int32_t bit) { return o.present[static_cast<size_t>(bit)] != 0; };
  // Sun.
  if (has(0)) r.sunColour = o.colourA;
  if (has(1)) r.lightFactors[0] = o.scalarA1;
  if (has(2)) r.lightFactors[1] = o.scalarA2;
  if (has(3)) r.lightFactors[2] = o.scalarA3;
  if (has(4)) std::copy(o.directionA.begin(), o.directionA.end(), r.lightVector);
  if (has(5)) r.lightExtra = o.scalarA4;
  // Fog.
  if (has(6)) r.fogColour = o.colourB;
  if (has(7)) r.fogStart = o.referenceB;
  // The order matters: entry i belongs to bit 8 + i and to scalarsB[i].
  float* fogScalars[4] = {&r.fogEnd, &r.fogDensity, &r.fogExponent, &r.fogExtra};
  for (int i = 0; i < 4; ++i) {
    if (has(8 + i)) *fogScalars[i] = o.scalarsB[static_cast<size_t>(i)];
  }
  // Tone values, sky models, grading tables.
  for (int i = 0; i < 3; ++i) {
    if (has(12 + i)) r.triple[i] = o.scalarsC[static_cast<size_t>(i)];
  }
  if (has(15)) r.idA = o.referenceD1;
  if (has(16)) r.idB = o.referenceD2;
  for (int i = 0; i < 3; ++i) {
    if (has(17 + i)) r.pairList[i] = EnvironmentPair{o.referencesE[static_cast<size_t>(i)], o.weightsE[static_cast<size_t>(i)]};
  }
  // Tone mapping.
  if (has(20)) r.flagC = o.switchF != 0;
  if (has(21)) r.countC = o.valueF;
  // Bits 22 to 26 go to timed slots 0, 1, 2, 4 and 5. Slot 3 is passed over and keeps its default,
  // so bit 25 writes slot 4.
  static constexpr int kTimed[5] = {0, 1, 2, 4, 5};
  for (int i = 0; i < 5; ++i) {
    if (has(22 + i)) r.timed[kTimed[i]].endValue = o.scalarsF[static_cast<size_t>(i)];
  }
  // Light scattering.
  if (has(27)) r.scatteringEnabled = o.switchG != 0;
  for (int i = 0; i < 4; ++i) {
    if (has(28 + i)) r.scatteringParameters[i] = o.scalarsG[static_cast<size_t>(i)];
  }
  float* vectors[3] = {r.scatteringTint, r.outscatteringAmount, r.inscatteringAmount};
  for (int i = 0; i < 3; ++i) {
    if (has(32 + i)) std::copy(o.vectorsG[static_cast<size_t>(i)].begin(), o.vectorsG[static_cast<size_t>(i)].end(), vectors[i]);
  }
  // Has to run after the single fields are written: with the group present but scattering off,
  // these zeros win over any values just copied in. The tint is left alone.
  if (o.groupPresent[6] != 0 && !r.scatteringEnabled) {
    r.scatteringParameters[0] = 0.0f;
    for (int i = 0; i < 3; ++i) r.outscatteringAmount[i] = r.inscatteringAmount[i] = 0.0f;
  }
  // Further lighting values.
  for (int i = 0; i < 8; ++i) {
    if (has(35 + i)) r.values8[i] = o.scalarsH[static_cast<size_t>(i)];
  }
  if (has(43)) std::copy(o.colourH1.begin(), o.colourH1.end(), r.colourA);
  if (has(44)) std::copy(o.colourH2.begin(), o.colourH2.end(), r.colourB);
  return r;
}

void SceneEnvironment::SetOverride(std::unique_ptr<EnvironmentOverride> changes) {
  // The blend to (or back from) the override takes the record's own time;
  // without a record, the usual window.
  forcedDuration = changes != nullptr ? changes->transitionDuration : kTransitionMilliseconds;
  // An override flagged as empty is not stored, yet its duration, read above while the pointer is
  // still valid, times the blend back.
  if (changes != nullptr && changes->nonEmpty != 0) {
    serverOverride = std::move(changes);
  } else {
    serverOverride.reset();
  }
  // The area's record is often the one already applied, so without this flag Update would see no
  // change and return early.
  forcedTransition = true;
}

void SceneEnvironment::StartGrading(EnvironmentTransition& grading, const EnvironmentRecord& record,
                                    uint64_t duration, uint64_t now) {
  // Where the blend stands now is where the next one starts from.
  grading.Evaluate(now);
  EnvironmentSet target;
  for (size_t i = 0; i < target.size(); ++i) target[i] = {record.pairList[i].id, record.pairList[i].value};
  // The comparison is exact and by position, so the same ids in another order count as a new
  // target.
  if (target != grading.to) {
    // With no duration both sides become the target, so the evaluation below leaves no trace of
    // the former set.
    grading.from = duration == 0 ? target : grading.current;
    grading.to = target;
    grading.start = now;
    grading.end = now + duration;
    // Fading in from no table, or out to none, scales the one side alone.
    grading.takeFromSet = NoTables(grading.to) ? 1 : 0;
    grading.takeToSet = NoTables(grading.from) ? 1 : 0;
    // Evaluated again so that current fits the new window at once.
    grading.Evaluate(now);
  }
  float values[3] = {record.triple[0], record.triple[1], record.triple[2]};
  // A low second value wants the third at 1.1 at least.
  if (values[1] < 0.5f && values[2] < 1.1f) values[2] = 1.1f;
  // The tweens restart on each call, even when the tables stay as they are.
  for (size_t i = 0; i < grading.tweens.size(); ++i) {
    ScalarTween& tween = grading.tweens[i];
    if (duration == 0) {
      // With an end of 0 no time lies before it, so later evaluations keep returning the target.
      tween = ScalarTween{0, values[i], 0, values[i], values[i]};
    } else {
      // Starting from the output just evaluated avoids a jump when a running tween is cut short:
      // one going from 0 to 1 and caught at 0.4 carries on from 0.4.
      tween = ScalarTween{now, tween.output, now + duration, values[i], tween.output};
    }
  }
}

void SceneEnvironment::Apply(const EnvironmentRecord& record, uint64_t duration, float viewDistance, uint64_t now,
                             const SceneEnvironmentBlocks& blocks) {
  float sun[3];
  Colour(record.sunColour, linearLighting, sun);
  if (blocks.sunlight != nullptr) {
    LightingParams& p = blocks.sunlight->state.params;
    const float* v = record.lightVector;
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The record's vector points against the light's travel, so it is turned round as it is
    // brought to length 1. Example: (0, 2, 0) gives k = -0.5 and the direction (0, -1, 0). A zero
    // vector gives a zero direction and no division by zero.
    const float k = length > 0.0f ? -1.0f / length : 0.0f;
    const float a = record.lightFactors[0];
    const float b = record.lightFactors[1];
    const std::array<float, 3> direction{v[0] * k, v[1] * k, v[2] * k};
    const std::array<float, 3> colour{sun[0] * b, sun[1] * b, sun[2] * b};
    // Sun and ambient share one colour and differ in scale. Example: a = 0.4 with a secondaryGain
    // of 0.25 scales the ambient by 0.5; the sun's scale takes no gain.
    const float ambientScale = a * (1.0f + secondaryGain);
    const std::array<float, 3> ambient{sun[0] * ambientScale, sun[1] * ambientScale, sun[2] * ambientScale};
    if (duration == 0) {
      p.sunDirection.Settle(direction);
      p.sunColour.Settle(colour);
      p.ambientColour.Settle(ambient);
    } else {
      p.sunDirection.Start(direction, duration, now);
      p.sunColour.Start(colour, duration, now);
      p.ambientColour.Start(ambient, duration, now);
    }
    // Uploads at once, so the buffer matches the new transitions without waiting for Evaluate.
    blocks.sunlight->state.Update(now);
  }
  if (blocks.sunShadows != nullptr) {
    if (duration == 0) {
      blocks.sunShadows->fade.Settle(record.lightExtra);
    } else {
      blocks.sunShadows->fade.Start(record.lightExtra, duration, now);
    }
  }
  if (blocks.fog != nullptr) {
    DistanceFogBlock& fog = *blocks.fog;
    float fogColour[3];
    Colour(record.fogColour, linearLighting, fogColour);
    float start = 0.0f, end = 0.0f;
    // The view distance is taken as it stands now; a later change to it alone does not move these
    // targets until a record is applied again.
    FogDistances(record, viewDistance, start, end);
    const std::array<float, 4> colour{fogColour[0], fogColour[1], fogColour[2], 255.0f};
    const std::array<float, 2> distances{start, end};
    if (duration == 0) {
      fog.colour.Settle(colour);
      fog.distances.Settle(distances);
      fog.density.Settle(record.fogDensity);
      fog.falloff.Settle(record.fogExponent);
      fog.fourth.Settle(record.fogExtra);
    } else {
      fog.colour.Start(colour, duration, now);
      fog.distances.Start(distances, duration, now);
      fog.density.Start(record.fogDensity, duration, now);
      fog.falloff.Start(record.fogExponent, duration, now);
      fog.fourth.Start(record.fogExtra, duration, now);
    }
    // Neither of these is timed: they take hold at once, whatever the duration.
    fog.colourMultiplier = 0.5f;
    fog.flag = linearLighting ? 1 : 0;
  }
  if (blocks.scattering != nullptr) {
    SimpleScatteringBlock& scattering = *blocks.scattering;
    Move(scattering.outscattering, Vec3(record.outscatteringAmount), duration, now);
    Move(scattering.tint, Vec3(record.scatteringTint), duration, now);
    for (int i = 0; i < 4; ++i) Move(scattering.parameters[i], record.scatteringParameters[i], duration, now);
    // The default in-scattering stands for "take it from the fog".
    const float* in = record.inscatteringAmount;
    // Each channel may be off by about 0.002: (0.301, 0.3, 0.5) still counts as the default,
    // (0.305, 0.3, 0.5) does not.
    const bool defaultIn =
        std::fabs(in[0] - 0.3f) <= 0.002f && std::fabs(in[1] - 0.3f) <= 0.002f && std::fabs(in[2] - 0.5f) <= 0.002f;
    std::array<float, 3> inscattering = Vec3(in);
    if (defaultIn) {
      // Worked out from the record and not read from the fog block, which may be null here.
      // Example: a fog colour of (0.6, 0.6, 0.8) gives an in-scattering of (0.3, 0.3, 0.4).
      float fogColour[3];
      Colour(record.fogColour, linearLighting, fogColour);
      inscattering = {fogColour[0] * 0.5f, fogColour[1] * 0.5f, fogColour[2] * 0.5f};
    }
    Move(scattering.inscattering, inscattering, duration, now);
  }
  if (blocks.volumetric != nullptr) {
    VolumetricScatteringBlock& volumetric = *blocks.volumetric;
    for (int i = 0; i < 8; ++i) Move(volumetric.settings[i], record.values8[i], duration, now);
    Move(volumetric.litColour, Vec3(record.colourA), duration, now);
    Move(volumetric.unlitColour, Vec3(record.colourB), duration, now);
  }
  if (blocks.grading != nullptr) StartGrading(*blocks.grading, record, duration, now);
  if (blocks.sky != nullptr) {
    // A real id is only noted as pending here. With -1 there is no model to wait for, so the
    // change to none starts right away, and Evaluate has only the fade left to wait for.
    blocks.sky->pendingId = record.idA;
    blocks.sky->pendingDuration = duration;
    if (record.idA == -1) blocks.sky->SetModel(nullptr, duration, now);
  }
}

void SceneEnvironment::Evaluate(uint64_t now, const SceneEnvironmentBlocks& blocks) {
  // The sky has faded to the changed environment's model once nothing is
  // pending and its fade has run to its end.
  if (changed && blocks.sky != nullptr && blocks.sky->pendingId == -1 &&
      (blocks.sky->start == blocks.sky->end || now >= blocks.sky->end)) {
    if (lightingRefresh && blocks.squareLighting != nullptr) blocks.squareLighting->RequestRefresh();
    // Cleared even when no refresh is wanted, so a settled sky is acted on once per change.
    // Without a sky state the flag stays set.
    changed = false;
  }
  if (blocks.sunlight != nullptr) blocks.sunlight->state.Update(now);
  if (blocks.fog != nullptr) {
    // Must come before the loop, which reads the colour evaluated here. Without a fog block
    // skyColour keeps its last value.
    blocks.fog->Update(now);
    for (int i = 0; i < 4; ++i) {
      skyColour[i] = blocks.fog->evaluatedColour[i];
      if (blocks.sky != nullptr) blocks.sky->skyColour[i] = skyColour[i];
    }
  }
  if (blocks.scattering != nullptr) blocks.scattering->Update(now);
}

}  // namespace hlx
