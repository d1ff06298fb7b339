#pragma once
// Small readers and writers of text the cloud provider's queues share.

#include <cstdio>
#include <string>

#include "engine/core/dict.h"
#include "game/online/server_body.h"

namespace kelvari::online {

template <class... Args>
std::string format_line(const char* pattern, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

inline bool is_2xx(int status) { return status >= 200 && status <= 299; }

// An answer body that is not JSON within the server-body limits reads as null.
inline Dict parse_or_null(const std::string& text) { return server_body_or_null(text); }

}  // namespace kelvari::online
