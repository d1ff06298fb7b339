/*
 * Turns a JSON script into a flat list of checked steps, or into a single error message. load
 * reads the file and hands the document to parse, which checks the top-level fields and leaves the
 * steps to parse_steps. That calls itself for the block inside a "repeat" and copies the result
 * out once per pass, so no "repeat" step is left in the finished list. The first fault found ends
 * the parse, and its message travels back through the optional error pointer.
 */
#include "app/play_script.h"

#include <algorithm>
#include <array>

#include "engine/core/files.h"

namespace kelvari {

namespace {

// A step must carry exactly one of these keys. A kind added here also needs its value checked in
// parse_steps, where a kind that no rule singles out must have a text value.
constexpr std::array<const char*, 21> KINDS = {
    "press",         "hover",       "drag",        "tap",          "pad",             "key",
    "right_click",   "any_key",     "wait_screen", "wait_new_screen", "wait_node",    "wait_text",
    "wait_trinkets", "expect_screen", "expect_node", "expect_text", "expect_focus",   "expect_trinkets",
    "server",        "frames",      "repeat"};
// Fields a step may carry beside its kind.
constexpr std::array<const char*, 9> FIELDS = {"only",      "timeout", "to",    "visible", "about",
                                               "at",        "if_screen", "if_node", "steps"};
// A repeated block is played out this many times at most.
constexpr int64_t MAX_REPEATS = 100;
// However the blocks nest, a script stays a script a person can read the log of.
constexpr size_t MAX_STEPS = 5000;

bool known(const char* const* begin, const char* const* end, const std::string& key) {
  return std::any_of(begin, end, [&](const char* k) { return key == k; });
}

// A screen name or a list of them.
bool is_screen_list(const Dict& value) {
  // An empty name and an empty list are both refused, since neither names a screen.
  if (value.is_string()) return !value.get<std::string>().empty();
  if (!value.is_array() || value.empty()) return false;
  return std::all_of(value.begin(), value.end(), [](const Dict& v) { return v.is_string(); });
}

}  // namespace

// play_input_named compares against these same words, so they are the spelling a script uses in
// "only".
const char* play_input_name(PlayInput input) {
  switch (input) {
    case PlayInput::MOUSE:
      return "mouse";
    case PlayInput::CONTROLLER:
      return "controller";
    case PlayInput::TOUCH:
      return "touch";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "mouse";
}

// Searches by way of play_input_name, so the two directions cannot drift apart. A new input kind
// has to join this list as well as the switch. The match is exact: "mouse" is found, "Mouse" is
// not.
std::optional<PlayInput> play_input_named(const std::string& name) {
  for (PlayInput i : {PlayInput::MOUSE, PlayInput::CONTROLLER, PlayInput::TOUCH})
    if (name == play_input_name(i)) return i;
  return std::nullopt;
}

bool PlayStep::runs_under(PlayInput input) const {
  return only.empty() || std::find(only.begin(), only.end(), input) != only.end();
}

// Text values appear bare and others as JSON, so {"drag": "Card", "to": "Slot"} reads "drag Card
// -> Slot".
std::string PlayStep::describe() const {
  std::string v = value.is_string() ? value.get<std::string>() : to_json(value);
  if (const Dict* to = dict_get(fields, "to")) v += " -> " + (to->is_string() ? to->get<std::string>() : to_json(*to));
  return kind + " " + v;
}

std::optional<PlayScript> PlayScript::parse(const Dict& doc, std::string* error) {
  // Callers may pass a null error when they only want to know whether the parse succeeded.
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
  script.limit_sec = dict_real(doc, "limit", 0.0);
  if (script.limit_sec < 0) return fail("\"limit\" is a number of seconds");
  std::string why;
  if (!parse_steps(*steps, script.steps, "", &why)) return fail(why);
  // Numbered from 1 after the repeats are played out. One step followed by a repeat of 3 over two
  // steps gives indexes 1 to 7, while parse errors count positions as written in the file.
  for (size_t i = 0; i < script.steps.size(); ++i) script.steps[i].index = static_cast<int>(i + 1);
  return script;
}

bool PlayScript::parse_steps(const Dict& steps, std::vector<PlayStep>& out, const std::string& where,
                             std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Dict& s = steps[i];
    // Grows with each level of nesting: a fault in the first step of a block that is itself the
    // second step reads "step 2: step 1: ...".
    const std::string at = where + "step " + std::to_string(i + 1) + ": ";
    if (!s.is_object()) return fail(at + "a step is an object");
    PlayStep step;
    step.fields = s;
    // Each key must be a kind or a known field, so a misspelt key stops the parse instead of being
    // ignored.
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
    if (step.kind == "repeat") {
      // Played out here: each pass is the block's steps again, and steps that
      // only fit some screens say so with "if_screen".
      const Dict* block = dict_get(s, "steps");
      if (!is_number(step.value) || to_int(step.value) < 1 || to_int(step.value) > MAX_REPEATS)
        return fail(at + "\"repeat\" needs a count from 1 to " + std::to_string(MAX_REPEATS));
      if (!block || !block->is_array() || block->empty()) return fail(at + "\"repeat\" needs \"steps\"");
      // The repeat step itself is not kept, so a condition or timeout written on it would be lost
      // without a word. "about" is still allowed, being only a note.
      for (const char* field : {"only", "if_screen", "if_node", "to", "visible", "timeout", "at"})
        if (dict_has(s, field))
          return fail(at + "\"" + field + "\" goes on the repeated steps, not on \"repeat\"");
      std::vector<PlayStep> pass;
      // The block is checked once, whatever the count. The inner call has already written the
      // message with its full position, so it is passed on unchanged.
      if (!parse_steps(*block, pass, at, error)) return false;
      for (int64_t n = 0; n < to_int(step.value); ++n) {
        // Tested before each copy, so a huge script is refused before it is built. With nested
        // repeats of 100 and 100 around one step, the inner one yields 100 steps, 50 outer passes
        // reach 5000 and the 51st fails.
        if (out.size() + pass.size() > MAX_STEPS)
          return fail(at + "the script would play more than " + std::to_string(MAX_STEPS) + " steps");
        out.insert(out.end(), pass.begin(), pass.end());
      }
      // Skips the checks below, which are for steps that end up in the list.
      continue;
    }
    if (dict_has(s, "steps")) return fail(at + "only \"repeat\" has \"steps\"");
    if (const Dict* on = dict_get(s, "if_screen"); on && !is_screen_list(*on))
      return fail(at + "\"if_screen\" names a screen or lists screens");
    if (const Dict* on = dict_get(s, "if_node"); on && (!on->is_string() || on->get<std::string>().empty()))
      return fail(at + "\"if_node\" names a control");
    if (const Dict* only = dict_get(s, "only")) {
      if (!only->is_array()) return fail(at + "\"only\" lists input kinds");
      for (const Dict& o : *only) {
        const auto input = play_input_named(to_str(o));
        // An unknown name is an error, because an empty "only" means every input kind and dropping
        // the name could widen the step.
        if (!input) return fail(at + "no input kind \"" + to_str(o) + "\" (mouse, controller, touch)");
        step.only.push_back(*input);
      }
    }
    // The member's own default is the fallback, so a step without "timeout" keeps 15 seconds.
    step.timeout_sec = dict_real(s, "timeout", step.timeout_sec);
    const bool counts = step.kind == "frames" || step.kind.ends_with("_trinkets");
    const bool on_screens = step.kind == "wait_screen" || step.kind == "wait_new_screen" || step.kind == "expect_screen";
    // What remains are the kinds whose value is a target, a button, a key or a text to look for.
    // "any_key" takes whatever value it is given.
    const bool needs_text = step.kind != "any_key" && !counts && step.kind != "server" && !on_screens;
    if (needs_text && !step.value.is_string()) return fail(at + "\"" + step.kind + "\" needs a text");
    if (on_screens && !is_screen_list(step.value))
      return fail(at + "\"" + step.kind + "\" names a screen or lists screens");
    if (step.kind == "drag" && !dict_has(s, "to")) return fail(at + "a drag needs \"to\"");
    if (counts && !is_number(step.value)) return fail(at + "\"" + step.kind + "\" needs a count");
    if (step.kind == "server" && !step.value.is_object()) return fail(at + "\"server\" needs an object");
    out.push_back(std::move(step));
  }
  return true;
}

// Errors name the file: the whole path when it cannot be read, and just the file name before a
// parse error.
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
