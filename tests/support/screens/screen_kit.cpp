/*
 * Runs screens under test on a clock that moves only when told to, then judges what they show. The
 * harness wires a scene tree, input, sound and settings together; a test sends it events and steps
 * frames. The free functions then work on the result: some walk the focus links or the node tree
 * and list faults as text, others read pixels from captured images. Pictures can also be gathered,
 * across processes, into one sheet per suite.
 */
#include "support/screens/screen_kit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/core/services.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/widgets.h"
#include "game/presentation/input/game_input_map.h"
#include "game/presentation/tutorial/tutorial_manager.h"
#include "game/run/data_provider.h"
#include "game/services/fake_services.h"

namespace kelvari::testkit {

ScreenHarness::ScreenHarness() {
  // The tree reads its time from _now_us, which step() moves, so no time passes between steps
  // however long the test itself takes. The lambda holds `this`, so the harness must stay at one
  // address.
  _tree.set_ticks_source([this] { return _now_us; });
  // The registry is handed ownership; the member is a plain pointer to the fake, good only while
  // that service stays registered.
  _os = &static_cast<FakeOsServices&>(services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  _profile = &static_cast<FakeUserServices&>(services().provide<UserServices>(std::make_unique<FakeUserServices>()));
  // Screens are tested as a player who has had the lessons; the lessons' own tests turn them on.
  TutorialManager::set_lessons_off(true);
  add_game_actions(_input.actions());
  _gui = std::make_unique<Gui>(_tree, &_input);
  SettingsOptions settings;
  settings.tree = &_tree;
  settings.display = &_display;
  settings.mixer = &_mixer;
  _settings = &static_cast<SettingsManager&>(
      services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(settings))));
  InputManagerOptions input;
  input.actions = &_input.actions();
  input.gui = _gui.get();
  input.tree = &_tree;
  // The input manager is given the raw _gui pointer, so the Gui has to be built before this.
  _input_manager = &services().create<InputManager>(std::move(input));
  AudioManagerOptions audio;
  audio.tree = &_tree;
  _audio = &services().create<AudioManager>(_mixer, std::move(audio));
}

// Goes in the reverse order of the constructor. The managers were given pointers to the tree, the
// mixer and the Gui, so they must be gone before _gui is reset and the members die.
ScreenHarness::~ScreenHarness() {
  services().destroy<AudioManager>();
  services().destroy<InputManager>();
  services().destroy<SettingsServices>();
  _gui.reset();
}

// The clock moves before the tree advances, so nodes see the new time within the same frame, and
// the input frame is closed last, after the tree has run with it. The cast drops fractions of a
// microsecond: a delta of 1/60 adds 16666, so sixty frames make 999960, not a full second.
void ScreenHarness::step(int frames, double delta) {
  for (int i = 0; i < frames; ++i) {
    _now_us += static_cast<uint64_t>(delta * 1e6);
    _tree.advance_frame(delta);
    _mixer.update();
    _input.end_frame();
  }
}

// The input manager hears the event before the Gui does. No frame runs here, so a caller sending
// events by hand must call step() for the tree to advance.
void ScreenHarness::send(const InputEvent& event) {
  _input_manager->handle_event(event);
  _gui->handle_platform_event(event);
}

// Down and up both arrive before the one step() call. To hold a key over several frames, send the
// two events separately with step() between them.
void ScreenHarness::press_key(int32_t keycode, uint16_t modifiers) {
  send(InputEvent::key(keycode, true, 0, modifiers));
  send(InputEvent::key(keycode, false, 0, modifiers));
  step();
}

void ScreenHarness::press_pad(PadButton button) {
  send(InputEvent::pad_button(0, button, true));
  send(InputEvent::pad_button(0, button, false));
  step();
}

void ScreenHarness::click(Vec2 p) {
  // The press names the left button among those held down; the release leaves that out, since by
  // then nothing is held.
  send(InputEvent::mouse_button(MouseButton::LEFT, true, p, mouse_button_bit(MouseButton::LEFT)));
  send(InputEvent::mouse_button(MouseButton::LEFT, false, p));
  step();
}

// ---- reach_all ----

namespace {
// Depth first, parent before children, which also fixes the order of the unreachable list. Only
// FocusMode::ALL counts; a control with another mode is passed over, but its children are still
// looked at.
void collect_focusable(Node& node, std::vector<Control*>& out) {
  if (auto* c = dynamic_cast<Control*>(&node))
    if (c->focus_mode() == FocusMode::ALL && c->is_visible_in_tree()) out.push_back(c);
  for (int i = 0; i < static_cast<int>(node.child_count()); ++i) collect_focusable(*node.child(i), out);
}
}  // namespace

// A breadth-first search along the four directions and the next and previous links, compared
// afterwards with the focusable controls under root. With a null seed nothing is reached, so all
// of those are reported as unreachable.
Reach reach_all(Gui& gui, Control* seed, Node& root) {
  Reach r;
  std::deque<Control*> queue;
  if (seed) {
    r.reached.insert(seed);
    queue.push_back(seed);
  }
  while (!queue.empty()) {
    Control* c = queue.front();
    queue.pop_front();
    std::vector<Control*> next;
    for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) next.push_back(gui.find_neighbor(c, s));
    next.push_back(gui.find_next(c, true));
    next.push_back(gui.find_next(c, false));
    // insert() reports true only the first time a control is seen, so each is queued once and the
    // search ends even though focus links run in circles.
    for (Control* n : next)
      if (n && r.reached.insert(n).second) queue.push_back(n);
  }
  std::vector<Control*> all;
  collect_focusable(root, all);
  for (Control* c : all)
    if (!r.reached.count(c)) r.unreachable.push_back(c);
  return r;
}

// ---- Probes ----

namespace {
// Compares channel by channel and leaves alpha out. The tolerance is inclusive: at 8, a red of 100
// matches 108 but not 109.
bool near(Rgba8 a, Rgba8 b, int tolerance) {
  auto d = [](int x, int y) { return std::abs(x - y); };
  return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance;
}
// Calls f for each pixel of the area that lies inside the image; an area wholly outside calls it
// never. Fractions are cut off and the far edge is excluded: x 10.6 with width 5 ends at 15.6, so
// columns 10 to 14 are visited.
template <class F>
void for_area(const Image& image, const Rect2& area, F f) {
  const int x0 = std::max(0, static_cast<int>(area.position.x));
  const int y0 = std::max(0, static_cast<int>(area.position.y));
  const int x1 = std::min(image.width(), static_cast<int>(area.end().x));
  const int y1 = std::min(image.height(), static_cast<int>(area.end().y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) f(x, y);
}
}  // namespace

bool differs_from_background(const Image& image, const Rect2& area, Rgba8 background, int tolerance) {
  bool found = false;
  for_area(image, area, [&](int x, int y) { found = found || !near(image.pixel(x, y), background, tolerance); });
  return found;
}

// Counts exact colours, alpha included, with no tolerance. The map runs in ascending key order and
// only a higher count replaces the best, so a tie goes to the lower packed value: opaque blue
// beats opaque red. An area without pixels gives all zeros.
Rgba8 dominant_colour(const Image& image, const Rect2& area) {
  std::map<uint32_t, int> counts;
  for_area(image, area, [&](int x, int y) {
    const Rgba8 p = image.pixel(x, y);
    ++counts[(uint32_t(p.r) << 24) | (uint32_t(p.g) << 16) | (uint32_t(p.b) << 8) | p.a];
  });
  uint32_t best = 0;
  int best_count = -1;
  for (const auto& [k, n] : counts)
    if (n > best_count) {
      best = k;
      best_count = n;
    }
  return Rgba8{uint8_t(best >> 24), uint8_t(best >> 16), uint8_t(best >> 8), uint8_t(best)};
}

Rect2 drawn_bounds(const Image& image, Rgba8 background, int tolerance) {
  int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!near(image.pixel(x, y), background, tolerance)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // x1 keeps its starting -1 only when no pixel stood out from the background, and then the result
  // is an empty rectangle.
  if (x1 < 0) return {};
  // Both edges are pixels that were found, hence the + 1: columns 3 to 7 are 5 wide.
  return Rect2(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// The plain mean of the three channels, from 0 to 255, not weighted for the eye: (200, 100, 0)
// counts as 100. An area without pixels gives 0, the same as a black one.
double mean_brightness(const Image& image, const Rect2& area) {
  double sum = 0;
  int n = 0;
  for_area(image, area, [&](int x, int y) {
    const Rgba8 p = image.pixel(x, y);
    sum += (p.r + p.g + p.b) / 3.0;
    ++n;
  });
  return n ? sum / n : 0;
}

// The area is cut to the size of `a` alone, so `b` must be at least as large there.
int pixels_differing(const Image& a, const Image& b, const Rect2& area, int tolerance) {
  int n = 0;
  for_area(a, area, [&](int x, int y) { n += near(a.pixel(x, y), b.pixel(x, y), tolerance) ? 0 : 1; });
  return n;
}

Rect2 differing_bounds(const Image& a, const Image& b, int tolerance) {
  int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
  for_area(a, Rect2{0, 0, double(a.width()), double(a.height())}, [&](int x, int y) {
    if (near(a.pixel(x, y), b.pixel(x, y), tolerance)) return;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  });
  if (x1 < 0) return {};
  return {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

// ---- Contact sheets ----

namespace {

// A picture's name as a file name: letters, digits, '-' and '.' kept, the rest '_'.
std::string picture_file_stem(const std::string& name) {
  std::string out;
  // Goes byte by byte, so an accented letter in UTF-8 becomes two underscores. Names that differ
  // only in replaced characters share one file, and the later picture takes the place of the
  // earlier.
  for (const char c : name) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    out += keep ? c : '_';
  }
  return out.empty() ? "picture" : out;
}

// The process id keeps two writers off the same temporary file. Its name ends in ".part" and that
// number, not ".png", so the sheet's folder listing passes over it.
bool save_png_atomic(const Image& image, const std::filesystem::path& path) {
  // Written beside and renamed, so a suite building its sheet meanwhile never reads half a file.
  const std::filesystem::path part = path.string() + ".part" + std::to_string(::getpid());
  if (!image.save_png(part.string())) return false;
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) std::filesystem::remove(part, ec);
  return !ec;
}

// Held while a suite writes its pictures and builds its sheet: the test
// processes of one suite run side by side, and the last to build must see every
// picture the others wrote.
class FolderLock {
 public:
  // flock() waits here until the process holding the lock lets go.
  explicit FolderLock(const std::filesystem::path& file) : _fd(::open(file.c_str(), O_RDWR | O_CREAT, 0644)) {
    if (_fd >= 0) ::flock(_fd, LOCK_EX);
  }
  ~FolderLock() {
    // Closing the descriptor releases the lock, as does the end of the process, so a crashed test
    // can't block the others. A copy would close the same descriptor twice, hence the deleted
    // copies.
    if (_fd >= 0) ::close(_fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int _fd;
};

}  // namespace

bool save_contact_sheet(GlRenderer& renderer, const std::string& order,
                        const std::vector<std::pair<std::string, Image>>& pictures) {
  // A test process that drew nothing for the sheet (a probe of pixels only)
  // has nothing to add, and may run before any picture of its suite exists.
  if (pictures.empty()) return true;
  const std::filesystem::path root = std::filesystem::current_path() / "render_artifacts";
  const std::filesystem::path folder = root / order;
  // The folder must exist before the lock, whose file lies in it. The lock is then held until the
  // function returns, over the writing, the listing and the saving of the sheet.
  std::filesystem::create_directories(folder);
  FolderLock lock(folder / ".sheet.lock");
  for (const auto& [name, image] : pictures)
    if (!save_png_atomic(image, folder / (picture_file_stem(name) + ".png"))) return false;
  // The sheet shows every picture of the suite, whichever process drew it.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
  // A directory is listed in no particular order; sorting gives every picture the same cell
  // whichever process builds the sheet.
  std::sort(files.begin(), files.end());
  std::vector<std::pair<std::string, Image>> shown;
  for (const auto& file : files) {
    Image image = Image::load(file.string());
    if (image.empty()) continue;
    std::string label = file.stem().string();
    std::replace(label.begin(), label.end(), '_', ' ');
    shown.emplace_back(std::move(label), std::move(image));
  }
  if (shown.empty()) return false;
  constexpr int COLUMNS = 2, CELL_W = 320, CELL_H = 180, LABEL_H = 26;
  // Rounds up so an odd last picture gets its row: 5 pictures make (5 + 1) / 2 = 3 rows, a sheet
  // 640 wide and 3 * 206 = 618 high.
  const int rows = (static_cast<int>(shown.size()) + COLUMNS - 1) / COLUMNS;
  const int width = COLUMNS * CELL_W, height = rows * (CELL_H + LABEL_H);
  auto target = RenderTarget::create(width, height);
  if (!target) return false;
  SceneTree tree;
  std::vector<std::string> keys;
  for (size_t i = 0; i < shown.size(); ++i) {
    // Whole-number division picks the row before the value becomes a double: picture 3 is in
    // column 1, row 1, at x 320, y 206.
    const double x = double(int(i) % COLUMNS) * CELL_W, y = double(int(i) / COLUMNS) * (CELL_H + LABEL_H);
    // The order and index keep the cache keys of different sheets apart. The reference holds only
    // until the next pass grows the vector, so it is used within this pass alone.
    const std::string& key = keys.emplace_back("contact_sheet/" + order + "/" + std::to_string(i));
    TextureCache::instance().add(key, Texture::from_image(shown[i].second, key));
    auto* picture = tree.root().make_child<ImageRect>();
    picture->set_texture(key);
    picture->set_expand(true);  // the cell decides the size, not the picture
    picture->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
    picture->set_position({x, y});
    picture->set_size({CELL_W, CELL_H});
    auto* name = tree.root().make_child<Label>();
    // The name is shown as it stands, not looked up as a text to translate.
    name->set_auto_translate(false);
    name->set_text(shown[i].first);
    name->set_position({x + 4, y + CELL_H});
    name->set_size({CELL_W - 8, LABEL_H});
  }
  DrawList list;
  SceneRenderer::draw(tree.root(), list, 0);
  renderer.render(list, target.get(), {}, width, height, Color{0.1, 0.1, 0.12, 1});
  const Image sheet = renderer.capture(target.get());
  // The sheet is saved beside the suite's folder, not in it, or the next build would list it as
  // one more picture.
  return save_png_atomic(sheet, root / (order + "_sheet.png"));
}

// ---- Text that fits ----

namespace {

// Checks the text of labels and buttons against their own box, and that box against the parent's.
// A hidden control ends the walk for its whole subtree; a node that is no Control is passed
// through to its children.
void find_overflows(Node& node, std::vector<std::string>& out) {
  auto* control = dynamic_cast<Control*>(&node);
  if (control && !control->is_visible_in_tree()) return;
  if (control) {
    const TextMeasurer& m = text_measurer();
    const Rect2 box = control->global_rect();
    std::vector<std::string> lines;
    int font_size = 0;
    if (const auto* label = dynamic_cast<const Label*>(control)) {
      if (!label->displayed_text().empty()) {
        // A label gives its lines as laid out, so wrapped text is measured line by line, while a
        // button's caption is measured as a single line.
        lines = label->lines();
        font_size = label->effective_font_size();
      }
    } else if (const auto* button = dynamic_cast<const Button*>(control)) {
      if (!button->displayed_text().empty()) {
        lines = {button->displayed_text()};
        font_size = button->get_theme_font_size();
      }
    }
    if (!lines.empty()) {
      const std::string font = control->get_theme_font();
      for (const std::string& line : lines) {
        const double w = m.string_size(font, font_size, line).x;
        // Half a pixel is allowed for rounding: in a box 100 wide, a line of 100.4 passes and one
        // of 100.6 is reported as needing 101.
        if (w > box.size.x + 0.5)
          out.push_back(control->path() + ": \"" + line + "\" needs " + std::to_string(std::lround(w)) + " px of " +
                        std::to_string(std::lround(box.size.x)));
      }
      const auto* parent = dynamic_cast<const Control*>(control->parent());
      // Only a direct parent that is itself a Control has a box to compare with.
      if (parent && parent->is_visible_in_tree()) {
        const Rect2 p = parent->global_rect();
        const bool inside = box.position.x >= p.position.x - 0.5 && box.position.y >= p.position.y - 0.5 &&
                            box.end().x <= p.end().x + 0.5 && box.end().y <= p.end().y + 0.5;
        if (!inside) {
          const auto where = [](const Rect2& r) {
            return std::to_string(std::lround(r.position.x)) + "," + std::to_string(std::lround(r.position.y)) + " " +
                   std::to_string(std::lround(r.size.x)) + "x" + std::to_string(std::lround(r.size.y));
          };
          out.push_back(control->path() + ": its box " + where(box) + " runs past its parent's " + where(p));
        }
      }
    }
  }
  for (Node* child : node.children()) find_overflows(*child, out);
}

}  // namespace

std::vector<std::string> text_overflows(Node& root) {
  std::vector<std::string> out;
  find_overflows(root, out);
  return out;
}

namespace {

// What a player reads or presses, with the part of it its clipping ancestors let show.
struct Shown {
  const Control* control;
  Rect2 rect;
};

// Rectangles that don't meet give a size of zero, never a negative one: 0 to 10 against 20 to 30
// gives x0 20 and x1 10, so width 0.
Rect2 clipped(Rect2 r, const Rect2& clip) {
  const double x0 = std::max(r.position.x, clip.position.x), y0 = std::max(r.position.y, clip.position.y);
  const double x1 = std::min(r.end().x, clip.end().x), y1 = std::min(r.end().y, clip.end().y);
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// The clip is passed by value, so what one control adds to it reaches its own descendants and not
// its siblings.
void collect_shown(Node& node, std::optional<Rect2> clip, std::vector<Shown>& out) {
  auto* control = dynamic_cast<Control*>(&node);
  if (control && !control->is_visible_in_tree()) return;
  if (control) {
    Rect2 r = control->global_rect();
    // Rich text reads only as far down as its lines go.
    if (const auto* rich = dynamic_cast<const RichTextLabel*>(control))
      r.size.y = std::min(r.size.y, rich->content_height());
    if (clip) r = clipped(r, *clip);
    const auto* label = dynamic_cast<const Label*>(control);
    const auto* rich = dynamic_cast<const RichTextLabel*>(control);
    const bool reads = (label && !label->displayed_text().empty()) || (rich && !rich->get_parsed_text().empty());
    // A button without a caption or a picture is a hit area laid over what it opens.
    const auto* button = dynamic_cast<const Button*>(control);
    const bool presses = (button && !button->displayed_text().empty()) || dynamic_cast<const TextureButton*>(control);
    // Leaves out what a player couldn't make out: less than a pixel left after clipping, or faded
    // to 5% opacity or below.
    if ((reads || presses) && r.size.x >= 1 && r.size.y >= 1 && control->inherited_modulate().a > 0.05)
      out.push_back({control, r});
    // Done after the control itself is listed, because its clipping binds its children and not
    // itself. Nested clips narrow each other.
    if (control->clip_contents()) clip = clip ? clipped(control->global_rect(), *clip) : control->global_rect();
  }
  for (Node* child : node.children()) collect_shown(*child, clip, out);
}

// A null pointer gives false, which the caller relies on when its climb finds no common ancestor.
bool lays_out_apart(const Node* n) {
  return dynamic_cast<const BoxContainer*>(n) || dynamic_cast<const GridContainer*>(n) ||
         dynamic_cast<const FlowContainer*>(n);
}

}  // namespace

std::vector<std::string> overlapping_controls(Node& root) {
  std::vector<Shown> shown;
  collect_shown(root, std::nullopt, shown);
  std::vector<std::string> out;
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown &a = shown[i], &b = shown[j];
      // A button's own caption, a count on its icon: one thing, not two.
      if (a.control->is_ancestor_of(b.control) || b.control->is_ancestor_of(a.control)) continue;
      // Only a container that sets its children side by side promises they never meet;
      // a fan of cards or a label laid on a picture covers on purpose.
      const Node* common = a.control->parent();
      while (common && !common->is_ancestor_of(b.control)) common = common->parent();
      // `common` is now the nearest ancestor of both. For labels in two panels of one row it is
      // the row, so they are checked; for two labels in the same plain panel it is that panel, and
      // the pair is skipped.
      if (!lays_out_apart(common)) continue;
      const Rect2 both = clipped(a.rect, b.rect);
      // An overlap under one pixel either way is taken as rounding, so neighbours that merely
      // touch pass.
      if (both.size.x < 1 || both.size.y < 1) continue;
      out.push_back(a.control->path() + " and " + b.control->path() + " overlap by " +
                    std::to_string(std::lround(both.size.x)) + " x " + std::to_string(std::lround(both.size.y)) +
                    " px");
    }
  return out;
}

// Text faults come first, then overlaps; an empty list means neither check found anything.
std::vector<std::string> layout_faults(Node& root) {
  std::vector<std::string> out = text_overflows(root);
  for (std::string& overlap : overlapping_controls(root)) out.push_back(std::move(overlap));
  return out;
}

}  // namespace kelvari::testkit
