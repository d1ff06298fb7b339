#include "app/play_script.h"

#include <algorithm>
#include <array>

#include "engine/core/files.h"

namespace kelvari {

namespace {

constexpr std::array<const char*, 19> KINDS = {
    "press",        "hover",          "drag",        "tap",         "pad",           "key",
    "right_click",  "any_key",        "wait_screen", "wait_node",   "wait_text",     "wait_trinkets",
    "expect_screen", "expect_node",   "expect_text", "expect_focus", "expect_trinkets", "server",
    "frames"};
// Fields a step may carry beside its kind.
constexpr std::array<const char*, 6> FIELDS = {"only", "timeout", "to", "visible", "about", "at"};

bool known(const char* const* begin, const char* const* end, const std::string& key) {
  return std::any_of(begin, end, [&](const char* k) { return key == k; });
}

}  // namespace

const char* play_input_name(PlayInput input) {
  switch (input) {
    case PlayInput::MOUSE:
      return "mouse";
    case PlayInput::CONTROLLER:
      return "controller";
    case PlayInput::TOUCH:
      return "touch";
  }
  return "mouse";
}

std::optional<PlayInput> play_input_named(const std::string& name) {
  for (PlayInput i : {PlayInput::MOUSE, PlayInput::CONTROLLER, PlayInput::TOUCH})
    if (name == play_input_name(i)) return i;
  return std::nullopt;
}

bool PlayStep::runs_under(PlayInput input) const {
  return only.empty() || std::find(only.begin(), only.end(), input) != only.end();
}

std::string PlayStep::describe() const {
  std::string v = value.is_string() ? value.get<std::string>() : to_json(value);
  if (const Dict* to = dict_get(fields, "to")) v += " -> " + (to->is_string() ? to->get<std::string>() : to_json(*to));
  return kind + " " + v;
}

std::optional<PlayScript> PlayScript::parse(const Dict& doc, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<PlayScript> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!doc.is_object()) return fail("a script is a JSON object");
  PlayScript script;
  script.name = dict_str(doc, "name");
  script.about = dict_str(doc, "about");
  script.setup = dict_object(doc, "setup");
  if (script.name.empty()) return fail("the script has no \"name\"");
  const Dict* steps = dict_get(doc, "steps");
  if (!steps || !steps->is_array() || steps->empty()) return fail("the script has no \"steps\"");
  for (size_t i = 0; i < steps->size(); ++i) {
    const Dict& s = (*steps)[i];
    const std::string at = "step " + std::to_string(i + 1) + ": ";
    if (!s.is_object()) return fail(at + "a step is an object");
    PlayStep step;
    step.index = static_cast<int>(i + 1);
    step.fields = s;
    for (auto it = s.begin(); it != s.end(); ++it) {
      if (known(KINDS.begin(), KINDS.end(), it.key())) {
        if (!step.kind.empty()) return fail(at + "two kinds, \"" + step.kind + "\" and \"" + it.key() + "\"");
        step.kind = it.key();
        step.value = it.value();
      } else if (!known(FIELDS.begin(), FIELDS.end(), it.key())) {
        return fail(at + "unknown field \"" + it.key() + "\"");
      }
    }
    if (step.kind.empty()) return fail(at + "no step kind");
    if (const Dict* only = dict_get(s, "only")) {
      if (!only->is_array()) return fail(at + "\"only\" lists input kinds");
      for (const Dict& o : *only) {
        const auto input = play_input_named(to_str(o));
        if (!input) return fail(at + "no input kind \"" + to_str(o) + "\" (mouse, controller, touch)");
        step.only.push_back(*input);
      }
    }
    step.timeout_sec = dict_real(s, "timeout", step.timeout_sec);
    const bool counts = step.kind == "frames" || step.kind.ends_with("_trinkets");
    const bool needs_text = step.kind != "any_key" && !counts && step.kind != "server";
    if (needs_text && !step.value.is_string()) return fail(at + "\"" + step.kind + "\" needs a text");
    if (step.kind == "drag" && !dict_has(s, "to")) return fail(at + "a drag needs \"to\"");
    if (counts && !is_number(step.value)) return fail(at + "\"" + step.kind + "\" needs a count");
    if (step.kind == "server" && !step.value.is_object()) return fail(at + "\"server\" needs an object");
    script.steps.push_back(std::move(step));
  }
  return script;
}

std::optional<PlayScript> PlayScript::load(const std::filesystem::path& file, std::string* error) {
  Dict doc;
  std::string why;
  if (!read_json_file(file, doc, "PlayScript")) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  auto script = parse(doc, &why);
  if (!script && error) *error = file.filename().string() + ": " + why;
  return script;
}

}  // namespace kelvari
