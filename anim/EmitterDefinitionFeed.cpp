/*
 * Copies decoded emitter definitions into the record layout that the definition table reads, then
 * has the table prepare its runtime records. The copy changes no units: it maps fields, turns
 * bools into 0 or 1 and recasts colours, leaving the scaling to PrepareDefinitions.
 */
#include "anim/EmitterDefinitionFeed.h"

namespace hlx {

EmitterDefinitionRecord ToEmitterDefinitionRecord(const ParticleEmitterDefinition& d) {
  EmitterDefinitionRecord r;
  r.angles[0] = d.angleRangeA.min;
  r.angles[1] = d.angleRangeA.max;
  r.angles[2] = d.angleRangeB.min;
  r.angles[3] = d.angleRangeB.max;
  r.speedRange[0] = d.range3.min;
  r.speedRange[1] = d.range3.max;
  r.speedDampingMode = d.value4a;
  r.speedDampingRaw = d.value4b;
  r.speedMiddleRaw = d.value22;
  r.speedMiddlePercent = d.value23;
  r.keyedRange[0] = d.range5.min;
  r.keyedRange[1] = d.range5.max;
  r.keyedMiddleRaw = d.value27;
  r.keyedMiddlePercent = d.value28;
  // Alpha sits in the top byte, so an opaque colour is negative when held as a signed number; the
  // cast keeps its bits.
  r.colourFirstArgb = static_cast<uint32_t>(d.range6.min);
  r.colourSecondArgb = static_cast<uint32_t>(d.range6.max);
  r.colourOnGradient = d.flag24 ? 1 : 0;
  // Stays signed, since PrepareEmitterDefinition takes -1 here as no middle colour.
  r.colourMiddleArgb = d.value18;
  r.colourMiddlePercent = d.value20;
  r.alphaMiddlePercent = d.value21;
  r.lifetimeTicks[0] = d.range7.min;
  r.lifetimeTicks[1] = d.range7.max;
  r.emissionRateRaw[0] = d.range8.min;
  r.emissionRateRaw[1] = d.range8.max;
  r.paramD = d.value12;
  r.paramC = d.value13;
  r.paramA = d.value14;
  r.flagA = d.flag16a ? 1 : 0;
  r.steppedRange[0] = d.angleRange35.min;
  r.steppedRange[1] = d.angleRange35.max;
  r.stepCount = d.value35;
  r.flagB = d.flag32 ? 1 : 0;
  r.flagE = d.flag34 ? 1 : 0;
  r.flagC = d.flag36 ? 1 : 0;
  r.paramB = d.value15;
  r.scaledRange[0] = d.angleRange29.min;
  r.scaledRange[1] = d.angleRange29.max;
  r.idList1 = d.list10;
  r.idList2 = d.list25;
  r.idList3 = d.list9;
  return r;
}

void FeedEmitterDefinitions(const ParticleDefinitionLoader& loader, std::vector<EmitterDefinitionRecord>& records,
                            EmitterDefinitionTable& table) {
  const std::vector<ParticleEmitterDefinition>& emitters = loader.Emitters();
  records.clear();
  records.reserve(emitters.size());
  for (const ParticleEmitterDefinition& d : emitters) records.push_back(ToEmitterDefinitionRecord(d));
  // The table keeps only a pointer to records, and PrepareDefinitions reads both the pointer and
  // the count, so both are set before the call.
  table.decoded = &records;
  table.definitionCount = static_cast<uint32_t>(records.size());
  table.PrepareDefinitions();
}

}  // namespace hlx
