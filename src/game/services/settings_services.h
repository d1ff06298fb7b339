#pragma once
// What the run manager asks of the settings service. The settings subsystem
// implements it and provides it in the service registry; tests use a double.

#include <string>

namespace kelvari {

class SettingsServices {
 public:
  virtual ~SettingsServices() = default;
  // The last chosen set id, or "starter" when the stored value is not text,
  // names no set, or names a hidden set.
  virtual std::string get_last_set_id_pref() const = 0;
};

}  // namespace kelvari
