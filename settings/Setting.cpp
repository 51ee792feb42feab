/*
 * Runs the assignment of an option: a new value is clamped, put to CanChange, stored, then passed
 * to Apply and onChange in that order. SetValue and Load both follow that path, and the cycling
 * methods go through SetValue. The base hooks do nothing or accept everything, so a derived
 * setting overrides just those it needs.
 */
#include "settings/Setting.h"

#include <algorithm>

#include "settings/SettingsStore.h"

namespace hlx {

Setting::Setting(SettingsStore* settingsStore, const char* settingName, int low, int high, int initialDefault)
    : store(settingsStore), name(settingName), minimum(low), maximum(high), defaultValue(initialDefault) {}

bool Setting::IsAdjustable(GraphicsHost*) const { return maximum != minimum; }
bool Setting::IsValid(int v) const { return minimum <= v && v <= maximum; }
int Setting::GetValue() const { return value; }
// The maximum is read at call time, so a later SetMaximum or SetRange moves this default too.
int Setting::GetDefault() const { return defaultIsMaximum ? maximum : defaultValue; }

int Setting::Clamp(int v) const {
  // Minimum first: with minimum above maximum the maximum wins.
  return std::min(std::max(v, minimum), maximum);
}

void Setting::SetValue(int v, GraphicsHost* renderer, RenderFeatureSet* features, bool force) {
  int c = Clamp(v);
  if (!force && c == value) return;
  if (!CanChange(std::max(v, minimum))) return;
  int old = value;
  // Stored before the calls below, so that Apply and onChange already find the new value in the
  // setting.
  value = c;
  Apply(renderer, features, old);
  if (onChange) onChange(value, old);
}

int Setting::Cycle(GraphicsHost* renderer, RenderFeatureSet* features) {
  // With a range of 0 to 2 this runs 0, 1, 2, 0.
  SetValue(value == maximum ? minimum : value + 1, renderer, features);
  return value;
}

int Setting::CycleBack(GraphicsHost* renderer, RenderFeatureSet* features) {
  SetValue(value == minimum ? maximum : 0, renderer, features);
  return value;
}

int Setting::AutoSetup(const BenchmarkResults&, GraphicsHost*, RenderFeatureSet*) { return value; }
void Setting::Apply(GraphicsHost*, RenderFeatureSet*, int) {}
bool Setting::CanChange(int) { return true; }
void Setting::OnSave() {}
void Setting::OnLoad(GraphicsHost*, RenderFeatureSet*) {}

void Setting::Load(GraphicsHost* renderer, RenderFeatureSet* features, bool useDefault) {
  int v = GetDefault();
  int32_t stored = 0;
  // A failed read leaves the default in v.
  if (!useDefault && store && store->GetInt(stored, name)) v = stored;
  if (CanChange(v)) {
    int old = value;
    value = Clamp(v);
    Apply(renderer, features, old);
    if (onChange) onChange(value, old);
  }
  // Runs even when CanChange refused and the old value stayed.
  OnLoad(renderer, features);
}

void Setting::Save() {
  if (store) store->SetInt(name, value);
}

VolumeSetting::VolumeSetting(SettingsStore* settingsStore, const char* settingName)
    : Setting(settingsStore, settingName, 0, 255, 127) {}

// At 255 nothing is assigned, so neither Apply nor onChange runs.
int VolumeSetting::Cycle(GraphicsHost* renderer, RenderFeatureSet* features) {
  if (value != 255) SetValue(value + 1, renderer, features);
  return value;
}

int VolumeSetting::CycleBack(GraphicsHost* renderer, RenderFeatureSet* features) {
  if (value != 0) SetValue(value - 1, renderer, features);
  return value;
}

}  // namespace hlx
