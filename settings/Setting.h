// Setting: one named 32-bit player option with a range, a default, a copy in a
// SettingsStore, an effect on the running client (Apply) and an optional change
// callback that receives (new, old).
//
// A setting lives inside the GraphicsSettings object that owns it; the store
// it points at is that object's store and is not owned here. onChange is owned
// and destroyed with the setting. `partner` points at a sibling setting whose
// effect depends on this one (also not owned). Values are clamped, never
// refused: after any assignment the value lies in [minimum, maximum], the
// minimum applied first. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "settings/GraphicsHost.h"

namespace hlx {

class SettingsStore;

class Setting {
 public:
  using ChangeCallback = std::function<void(int newValue, int oldValue)>;

  Setting(SettingsStore* store, const char* name, int minimum, int maximum, int defaultValue);
  virtual ~Setting() = default;
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

  virtual bool IsAdjustable(GraphicsHost* renderer) const;
  virtual bool IsValid(int v) const;
  virtual int GetValue() const;
  // The one assignment routine; force applies and notifies even an unchanged value.
  virtual void SetValue(int v, GraphicsHost* renderer, RenderFeatureSet* features, bool force = false);
  virtual int GetDefault() const;
  virtual int Cycle(GraphicsHost* renderer, RenderFeatureSet* features);
  virtual int CycleBack(GraphicsHost* renderer, RenderFeatureSet* features);
  virtual int AutoSetup(const BenchmarkResults& results, GraphicsHost* renderer, RenderFeatureSet* features);
  virtual void Apply(GraphicsHost* renderer, RenderFeatureSet* features, int oldValue);
  virtual bool CanChange(int v);
  virtual void OnSave();
  virtual void OnLoad(GraphicsHost* renderer, RenderFeatureSet* features);

  // Load step: the stored integer (or the default), clamped, applied and
  // notified even when unchanged.
  void Load(GraphicsHost* renderer, RenderFeatureSet* features, bool useDefault);
  void Save();
  int Clamp(int v) const;

  const char* Name() const { return name; }
  int Minimum() const { return minimum; }
  int Maximum() const { return maximum; }
  void SetRange(int low, int high) { minimum = low, maximum = high; }
  void SetMaximum(int high) { maximum = high; }
  // The default is the maximum as finally set (settings whose default follows the device).
  void SetDefaultIsMaximum() { defaultIsMaximum = true; }
  void SetPartner(Setting* other) { partner = other; }
  Setting* Partner() const { return partner; }
  // The value field itself, without assignment (the roof-removal mirror).
  void SetRawValue(int v) { value = v; }

  ChangeCallback onChange;

 protected:
  SettingsStore* store;
  const char* name;
  int value = 0;
  int minimum;
  int maximum;
  int defaultValue;
  bool defaultIsMaximum = false;
  Setting* partner = nullptr;
};

// Volumes (0 to 255) step by one and stop at the ends instead of wrapping.
class VolumeSetting : public Setting {
 public:
  VolumeSetting(SettingsStore* store, const char* name);
  int Cycle(GraphicsHost* renderer, RenderFeatureSet* features) override;
  int CycleBack(GraphicsHost* renderer, RenderFeatureSet* features) override;
};

}  // namespace hlx
