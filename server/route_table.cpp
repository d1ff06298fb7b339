/*
 * Turns route paths into segment patterns as they are added and tests request paths against them.
 * A route is checked and stored beside its parsed pattern; a request path is then split the same
 * way and compared with each pattern, and the outcome goes either to the handler or to an error
 * answer. Routes and patterns are paired by index and no lock guards them, and a match points into
 * the route list, so adding must be finished before matching starts.
 */
#include "server/route_table.h"

#include <cctype>
#include <stdexcept>

#include "engine/core/log.h"

namespace kelvari::server {

namespace {

constexpr std::string_view LOG = "Server";

// An empty text is no name, so a named segment cannot match nothing. The cast keeps isalnum
// defined for bytes above 127, where char may be negative.
bool is_name(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The segments after the leading "/" ("/a/b" -> a, b; "/a/" -> a, "").
std::vector<std::string_view> split_path(std::string_view path) {
  // The views point into `path`, which must outlive them. A trailing slash adds an empty part, so
  // "/a/" does not match a route "/a"; "/" alone gives one empty part.
  std::vector<std::string_view> out;
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::string_view thread_name(RouteThread thread) {
  switch (thread) {
    case RouteThread::IO:
      return "I/O";
    case RouteThread::WORKERS:
      return "workers";
    case RouteThread::IO_FIRST:
      return "I/O, else workers";
  }
  return "";
}

RouteTable::Pattern RouteTable::parse(std::string_view path) {
  if (path.empty() || path.front() != '/') throw std::logic_error("a route's path starts with /: " + std::string(path));
  Pattern out;
  for (std::string_view part : split_path(path)) {
    Segment segment;
    if (part.starts_with('{')) {
      size_t close = part.find('}');
      if (close == std::string_view::npos || !is_name(part.substr(1, close - 1)))
        throw std::logic_error("a route's named segment is {letters}: " + std::string(path));
      segment.named = true;
      // For "{name}.json" the brace closes at 5, so ".json" is kept. The name is checked but not
      // stored, since params are handed over by position.
      segment.literal = std::string(part.substr(close + 1));
    } else {
      if (part.empty() || part.find_first_of("{}") != std::string_view::npos)
        throw std::logic_error("a route's segment is empty or holds a brace: " + std::string(path));
      segment.literal = std::string(part);
      // Counts wholly literal segments only, for match to rank by: "/a/b" has 2, "/a/{x}" has 1.
      ++out.literals;
    }
    out.segments.push_back(std::move(segment));
  }
  return out;
}

void RouteTable::add(Route route) {
  // Parsed before anything is stored, so a bad path leaves both lists as they were. The pattern
  // owns its text and stays valid when the route is moved.
  Pattern pattern = parse(route.path);
  for (const Route& known : _routes)
    if (known.verb == route.verb && known.path == route.path)
      throw std::logic_error("a route is added twice: " + route.verb + " " + route.path);
  if (!route.handler) throw std::logic_error("a route has no handler: " + route.path);
  if (route.thread == RouteThread::IO_FIRST && !route.fits_io)
    throw std::logic_error("a route tried on the I/O thread says when it fits: " + route.path);
  _routes.push_back(std::move(route));
  _patterns.push_back(std::move(pattern));
}

bool RouteTable::take(const Pattern& pattern, const std::vector<std::string_view>& parts,
                      std::vector<std::string>* params) {
  if (pattern.segments.size() != parts.size()) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Segment& segment = pattern.segments[i];
    std::string_view part = parts[i];
    if (!segment.named) {
      if (part != segment.literal) return false;
      continue;
    }
    // This test also keeps the size subtraction below from wrapping. With the literal ".json",
    // "abc.json" leaves "abc", while ".json" alone leaves an empty name and is refused.
    if (!part.ends_with(segment.literal)) return false;
    std::string_view name = part.substr(0, part.size() - segment.literal.size());
    if (!is_name(name)) return false;
  }
  if (params) {
    params->clear();
    for (size_t i = 0; i < parts.size(); ++i) {
      const Segment& segment = pattern.segments[i];
      if (segment.named) params->emplace_back(parts[i].substr(0, parts[i].size() - segment.literal.size()));
    }
  }
  return true;
}

RouteMatch RouteTable::match(std::string_view verb, std::string_view path) const {
  RouteMatch out;
  if (path.empty() || path.front() != '/') return out;
  const std::vector<std::string_view> parts = split_path(path);
  // An index equal to the route count means nothing found yet.
  size_t best = _routes.size();
  for (size_t i = 0; i < _routes.size(); ++i) {
    if (!take(_patterns[i], parts, nullptr)) continue;
    if (_routes[i].verb != verb) {
      if (out.allow.find(_routes[i].verb) == std::string::npos)
        out.allow += (out.allow.empty() ? "" : ", ") + _routes[i].verb;
      continue;
    }
    // Strictly more literals are needed to replace the best, so on a tie the route added first
    // stays.
    if (best == _routes.size() || _patterns[i].literals > _patterns[best].literals) best = i;
  }
  if (best == _routes.size()) return out;
  out.route = &_routes[best];
  // Verbs gathered from other routes on this path matter only when no route was found.
  out.allow.clear();
  take(_patterns[best], parts, &out.params);
  return out;
}

ApiResponse RouteTable::refusal(const RouteMatch& match) {
  // An empty list means no pattern took the path, or the path did not start with "/".
  if (match.allow.empty()) return error_response(404, "No such route.");
  ApiResponse out = error_response(405, "This route does not take that method.");
  out.headers.emplace_back("Allow", match.allow);
  return out;
}

ApiResponse RouteTable::call(const Route& route, const ApiRequest& request) {
  try {
    return route.handler(request);
  } catch (const std::exception& e) {
    // The exception's text goes to the log only; the caller gets the fixed message below.
    log_error(LOG, "failure while serving " + route.verb + " " + route.path + ": " + e.what());
  } catch (...) {
    log_error(LOG, "failure while serving " + route.verb + " " + route.path);
  }
  return error_response(500, "Something went wrong while serving the request.");
}

std::string RouteTable::markdown() const {
  std::string out = "| verb | path | runs on | does |\n|---|---|---|---|\n";
  for (const Route& route : _routes)
    out += "| " + route.verb + " | `" + route.path + "` | " + std::string(thread_name(route.thread)) + " | " +
           route.summary + " |\n";
  return out;
}

}  // namespace kelvari::server
