/*
 * Reads and writes clipboard text through SDL when its video subsystem is up, and through the base
 * class otherwise. The check runs on every call, so the switch happens as soon as video starts or
 * stops.
 */
#include "engine/input/sdl_os_services.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace kelvari {

namespace {

constexpr const char* COMPONENT = "Clipboard";

bool system_clipboard_available() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

std::string SdlOsServices::clipboard_text() const {
  if (!system_clipboard_available()) return DesktopOsServices::clipboard_text();
  // SDL answers "" (never null) when the clipboard is empty or holds no text.
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  // SDL hands over ownership of the string, so it is freed once copied.
  SDL_free(text);
  return out;
}

void SdlOsServices::set_clipboard_text(const std::string& text) {
  if (!system_clipboard_available()) {
    DesktopOsServices::set_clipboard_text(text);
    return;
  }
  if (SDL_SetClipboardText(text.c_str()) != 0)
    log_warning(COMPONENT, std::string("the system clipboard refused the text: ") + SDL_GetError());
}

}  // namespace kelvari
