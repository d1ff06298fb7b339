#pragma once
// The desktop OS services with the system clipboard: copy and paste reach other
// programs through SDL while its video subsystem runs (the window is open). Before
// that, and in headless runs, the in-process clipboard of DesktopOsServices stands in.

#include <string>

#include "engine/core/os/os_services.h"

namespace kelvari {

class SdlOsServices : public DesktopOsServices {
 public:
  using DesktopOsServices::DesktopOsServices;

  std::string clipboard_text() const override;
  void set_clipboard_text(const std::string& text) override;
};

}  // namespace kelvari
