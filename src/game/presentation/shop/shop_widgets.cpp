/*
 * Turns pointer input around the shop's shelf and board into requests, tooltips and click marks.
 * The drop zones check a drag payload on hover and again on drop, then emit a signal and leave the
 * trade itself to the listeners. The gold and health tooltips come from one builder and stand
 * outside the layout, so they are placed in screen coordinates at the moment they show. Gold
 * figures are read from RunManager when the tooltip opens, while health is pushed in through
 * update(). Callbacks on the bus and the locale are made on entering the tree and dropped on
 * leaving it.
 */
#include "game/presentation/shop/shop_widgets.h"

#include <cmath>

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/theme.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/input_modes.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/records/glossary.h"
#include "game/run/curated_run.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari {

// The function-local static builds a type's NodeClass on the first call and returns the same
// object afterwards. The registered name is the C++ type name, so renaming a type renames its node
// class too.
#define KELVARI_SHOP_WIDGET_CLASS(T)                                          \
  const NodeClass& T::static_class() {                                        \
    static const NodeClass cls = NodeClass::define<T>(#T, [](NodeClass&) {}); \
    return cls;                                                               \
  }
KELVARI_SHOP_WIDGET_CLASS(BuyZone)
KELVARI_SHOP_WIDGET_CLASS(SellZone)
KELVARI_SHOP_WIDGET_CLASS(ShopGoldUI)
KELVARI_SHOP_WIDGET_CLASS(ShopHPUI)
KELVARI_SHOP_WIDGET_CLASS(LivesTooltipLabel)
KELVARI_SHOP_WIDGET_CLASS(ShopBackground)
KELVARI_SHOP_WIDGET_CLASS(ClickEffect)
KELVARI_SHOP_WIDGET_CLASS(ShopInputHandler)
#undef KELVARI_SHOP_WIDGET_CLASS

namespace {

// Dresses either zone and returns its label. The art is chosen by the node's name, so each
// constructor must call set_name() before this; a name given later by the string constructor
// changes neither the art nor the label.
Label* zone_label(PanelContainer& zone) {
  const bool sell = zone.name() == "SellZone";
  zone.add_theme_stylebox_override("panel", nine_patch_box(sell ? "art/ui/shop/sell_zone.png" : "art/ui/shop/buy_zone.png", 8));
  auto* label = zone.make_child<Label>();
  label->set_name(sell ? "SellLabel" : "BuyLabel");
  label->set_auto_translate(false);
  label->set_horizontal_alignment(HAlign::CENTER);
  label->set_vertical_alignment(VAlign::CENTER);
  // Ignores the pointer so that a drag over the text still lands on the zone.
  label->set_mouse_filter(MouseFilter::IGNORE);
  return label;
}

// A small panel of rich text that shows beside its owner, drawn above the HUD.
// It stands outside its owner's layout (top level), so showing it moves no
// neighbour of the owner's row; it is placed when shown.
RichTextLabel* tooltip_panel(Control& owner, PanelContainer*& panel, double width) {
  // Fills the caller's panel pointer and returns the label inside it, so one call sets both
  // members. Only the width is fixed: the label is 12 narrower than the panel (210 gives 198, 230
  // gives 218), and the height follows the text.
  panel = owner.make_child<PanelContainer>();
  panel->set_top_level(true);
  panel->set_name("Tooltip");
  panel->set_theme_type_variation("TooltipPanel");
  panel->set_mouse_filter(MouseFilter::IGNORE);
  panel->set_z_index(60);
  panel->set_custom_minimum_size({width, 0});
  auto* label = panel->make_child<RichTextLabel>();
  label->set_name("TooltipLabel");
  // The texts arrive already translated by tr(), so the label must not translate them again.
  label->set_auto_translate(false);
  label->set_fit_content(true);
  label->set_custom_minimum_size({width - 12, 0});
  label->set_mouse_filter(MouseFilter::IGNORE);
  panel->set_visible(false);
  return label;
}

std::string coloured_number(std::string_view colour, long long n) {
  return "[color=" + std::string(colour) + "]" + std::to_string(n) + "[/color]";
}

// Lends the current run; null when there is no manager or no run. Callers use the pointer at once
// and do not store it.
RunData* live_run() {
  RunManager* m = RunManager::find();
  return m ? m->data().get() : nullptr;
}

// A null run is passed straight on, so merge_pair_served() also decides whether selling is open
// when no run is live.
bool selling_allowed() { return CuratedRun::merge_pair_served(live_run()); }

}  // namespace

// ---- BuyZone ----

BuyZone::BuyZone() {
  set_name("BuyPrompt");
  set_mouse_filter(MouseFilter::STOP);
  _label = zone_label(*this);
}

// Takes shop offers but refuses those marked is_monster. The is_object() test comes first, so the
// fields are read from an object alone.
bool BuyZone::accepts(const Variant& data) {
  return data.is_object() && dict_str(data, "type") == "shop_purchase" && !dict_bool(data, "is_monster");
}

bool BuyZone::can_drop_data(Vec2, const Variant& data) { return accepts(data); }

// Tests the payload again, so a drop is refused even if can_drop_data() was not asked first.
// Without a bus the drop does nothing. A payload with no index sends -1, which listeners must be
// ready for.
void BuyZone::drop_data(Vec2, const Variant& data) {
  if (!accepts(data)) return;
  if (SignalBus* bus = SignalBus::find()) bus->shop_purchase_requested.emit(dict_int32(data, "index", -1));
}

// ---- SellZone ----

SellZone::SellZone() {
  set_name("SellZone");
  set_mouse_filter(MouseFilter::STOP);
  _label = zone_label(*this);
}

// Reads selling_allowed() on every call, so the answer can change during one drag: a hover may be
// accepted and the drop that follows refused.
bool SellZone::accepts(const Variant& data) {
  return selling_allowed() && data.is_object() && dict_str(data, "type") == "monster";
}

// For example, on a screen 360 high a zone standing at y 300 gets a bottom of 60, so local y from
// -2 up to but not including 60 counts, even if the zone is only 40 tall. The width is not
// stretched. Without a tree, a height of 360 is assumed.
bool SellZone::has_point(Vec2 local) const {
  if (!touch_mode()) return Control::has_point(local);
  const SceneTree* t = tree();
  const double screen_height = t ? t->viewport_size().y : 360.0;
  // Measured from the zone's place on screen, not in its parent: a zone
  // inside a moved container reaches the screen's edge all the same.
  const double bottom = screen_height - global_position().y;
  return local.x >= 0 && local.x < size().x && local.y >= -TOUCH_HIT_EXPAND_TOP && local.y < bottom;
}

bool SellZone::can_drop_data(Vec2, const Variant& data) { return accepts(data); }

void SellZone::drop_data(Vec2, const Variant& data) {
  if (!accepts(data)) return;
  // Listeners hear of the sale before the sound starts. The sound is optional: sell_sfx stays
  // empty until someone sets it.
  sell_requested.emit(dict_str(data, "zone"), dict_int32(data, "index", -1));
  if (sell_sfx) sell_sfx->play();
}

// ---- ShopGoldUI ----

ShopGoldUI::ShopGoldUI() {
  set_name("GoldContainer");
  set_mouse_filter(MouseFilter::STOP);
  auto* row = make_child<HBoxContainer>();
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->add_theme_constant_override("separation", 3);
  auto* icon = row->make_child<ImageRect>("GoldIcon");
  icon->set_texture("art/ui/hud/gold.png");
  icon->set_expand(true);
  icon->set_custom_minimum_size({14, 14});
  icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  icon->set_mouse_filter(MouseFilter::IGNORE);
  _gold = row->make_child<Label>();
  _gold->set_name("GoldLabel");
  _gold->set_auto_translate(false);
  _gold->set_mouse_filter(MouseFilter::IGNORE);
  _gold->set_text("$0");
  _tooltip_label = tooltip_panel(*this, _tooltip, 210);
}

// Gives an empty text without a RunManager. Base, bonus and total are each asked of the manager
// rather than added up here, so the line shows its forecast as it stands.
std::string ShopGoldUI::income_text() {
  const RunManager* m = RunManager::find();
  if (!m) return "";
  const std::string income = Glossary::get_term(Term::INCOME);
  return tr("ui.tooltip.gold_gain", Dict{{"income", income}}) + "\n" +
         tr("ui.tooltip.gold_income", Dict{{"income", income},
                                           {"base", Glossary::gold_text(m->predicted_base_income())},
                                           {"bonus", Glossary::gold_text(m->predicted_bonus_income())},
                                           {"total", Glossary::gold_text(m->predicted_round_income())}});
}

void ShopGoldUI::on_enter_tree() {
  PanelContainer::on_enter_tree();
  if (SignalBus* bus = SignalBus::find()) {
    // A drag hides the tooltip and raises the token, which makes a hover timer already running out
    // of date. The end of the drag lifts the ban but opens nothing by itself.
    _connections += bus->drag_started.connect([this](const Dict&) {
      _dragging = true;
      ++_token;
      _tooltip->set_visible(false);
    });
    _connections += bus->drag_ended.connect([this] { _dragging = false; });
  }
  _tooltip->set_visible(false);
}

// The callbacks capture this, so they go when the widget leaves the tree, and on_enter_tree()
// makes them afresh. Raising the token also cancels a pending hover.
void ShopGoldUI::on_exit_tree() {
  _connections.clear();
  ++_token;
  PanelContainer::on_exit_tree();
}

// Timers are not stopped but outdated. Entering makes the token 1 and the timer remembers 1;
// leaving makes it 2, so when the timer fires 1 no longer matches and nothing shows. A quick
// second entry gets 3 and its own full delay.
void ShopGoldUI::on_mouse_enter() {
  const int token = ++_token;
  SceneTree* t = tree();
  if (!t) return;
  // The widget may be freed before the timer fires, so the callback holds a reference it can test
  // instead of a bare this.
  NodeRef<ShopGoldUI> self(this);
  t->create_timer(HOVER_DELAY)->timeout.connect([self, token] {
    ShopGoldUI* me = self.get();
    if (!me || me->_token != token || !me->is_inside_tree() || me->_dragging) return;
    if (const Gui* g = me->gui(); g && g->is_dragging()) return;
    if (!live_run()) return;
    me->_tooltip_label->set_text(income_text());
    // The top-level panel does not follow its owner, so its place is worked out at each showing: a
    // widget at (10, 4) and 16 tall puts it at (10, 22).
    me->_tooltip->set_position(me->global_position() + Vec2{0, me->size().y + TOOLTIP_GAP});
    me->_tooltip->set_visible(true);
  });
}

void ShopGoldUI::on_mouse_exit() {
  ++_token;
  _tooltip->set_visible(false);
}

// ---- ShopHPUI ----

ShopHPUI::ShopHPUI() {
  set_name("HpUI");
  set_mouse_filter(MouseFilter::STOP);
  set_custom_minimum_size({56, 16});
  auto* row = make_child<HBoxContainer>();
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->add_theme_constant_override("separation", 3);
  auto* icon = row->make_child<ImageRect>("HpIcon");
  icon->set_texture(ICON);
  icon->set_expand(true);
  icon->set_custom_minimum_size({14, 14});
  icon->set_stretch_mode(ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  icon->set_mouse_filter(MouseFilter::IGNORE);
  _hp = row->make_child<Label>();
  _hp->set_name("HpLabel");
  _hp->set_auto_translate(false);
  _hp->set_mouse_filter(MouseFilter::IGNORE);
  _tooltip_label = tooltip_panel(*this, _tooltip, 230);
}

// The buff is whatever the total holds beyond the base: a total of 750 over a base of 600 shows
// 150. The first line quotes the fixed ROUND_ONE_HP, not a figure from the run.
std::string ShopHPUI::tooltip_text(const RunData& run) {
  const std::string hp = Glossary::get_term(Term::HP);
  const std::string_view c = Glossary::COLOR_HP;
  const int64_t total = run.player_hp();
  const int64_t base = run.current_base_hp();
  return tr("ui.tooltip.hp_gain", Dict{{"hp", hp}, {"amount", coloured_number(c, ROUND_ONE_HP)}}) + "\n" +
         tr("ui.tooltip.hp_calculation", Dict{{"hp", hp},
                                              {"base_hp_amount", coloured_number(c, base)},
                                              {"buff_amount", coloured_number(c, total - base)},
                                              {"total_hp", coloured_number(c, total)}});
}

// A null run leaves the last text standing. Otherwise the label and the tooltip are written
// together so that they agree, and the run is remembered weakly, so this widget does not keep a
// finished run alive.
void ShopHPUI::update(const std::shared_ptr<RunData>& run_data) {
  if (!run_data) return;
  _last = run_data;
  _updated = true;
  _hp->set_text(std::to_string(run_data->player_hp()));
  _tooltip_label->set_text(tooltip_text(*run_data));
}

void ShopHPUI::on_enter_tree() {
  Control::on_enter_tree();
  _tooltip->set_visible(false);
  // Writes the texts again in the new language from the remembered run. Once that run is gone
  // lock() gives null and the old text stays.
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) {
    if (auto run = _last.lock(); _updated && run) update(run);
  });
}

// Shows without a delay; update() has already written the text, so only the place is set here.
void ShopHPUI::on_mouse_enter() {
  _tooltip->set_position(global_position() + Vec2{0, size().y + TOOLTIP_GAP});
  _tooltip->set_visible(true);
}

void ShopHPUI::on_exit_tree() {
  _locale_connection = {};
  Control::on_exit_tree();
}

// ---- LivesTooltipLabel ----

LivesTooltipLabel::LivesTooltipLabel() {
  set_name("LiveTooltipLabel");
  set_auto_translate(false);
  set_fit_content(true);
  set_mouse_filter(MouseFilter::IGNORE);
}

std::string LivesTooltipLabel::rows_text() {
  std::string out = tr("ui.tooltip.life_loss", Dict{{"life", Glossary::get_term(Term::LIVES)}});
  // The day ranges are display text and the counts are written out by hand, so a change in what a
  // defeat costs has to be repeated in this table.
  const std::pair<const char*, int> rows[] = {{"1-2", 1}, {"3-4", 2}, {"5+ ", 3}};
  for (const auto& [days, lives] : rows)
    out += "\n" + tr("ui.tooltip.life_loss_calc",
                     Dict{{"day_count", days}, {"life_loss", Glossary::get_lives_count_text(lives)}});
  return out;
}

void LivesTooltipLabel::on_enter_tree() {
  RichTextLabel::on_enter_tree();
  set_text(rows_text());
}

// ---- ShopBackground ----

ShopBackground::ShopBackground() {
  set_name("ShopBackground");
  set_texture(TEXTURE);
  set_expand(true);
  set_mouse_filter(MouseFilter::IGNORE);
  auto material = std::make_shared<Material>();
  material->shader = "tiling";
  set_material(material);
}

// Tells the shader how many frames fit across the widget. A 256x64 texture with 4x1 frames has
// 64x64 frames, so a 640x360 widget gets a tiling of 10 by 5.625. The result depends on size(),
// hence the call on every resize as well as on entry.
void ShopBackground::update_tiling() {
  if (texture().empty()) return;
  auto tex = TextureCache::instance().get(texture());
  if (!tex || !material()) return;
  // The cast keeps the fraction for ceil() to round up: 250 / 4 is 62.5 and becomes 63, where
  // whole-number division would give 62.
  const Vec2 frame{std::ceil(tex->width() / static_cast<double>(h_frames)),
                   std::ceil(tex->height() / static_cast<double>(v_frames))};
  material()->set_param("tiling", Dict::array({size().x / frame.x, size().y / frame.y}));
  material()->set_param("h_frames", h_frames);
  material()->set_param("v_frames", v_frames);
}

void ShopBackground::on_enter_tree() {
  ImageRect::on_enter_tree();
  update_tiling();
}

// ---- ClickEffect ----

ClickEffect::ClickEffect() {
  set_name("ClickEffect");
  set_mouse_filter(MouseFilter::IGNORE);
  set_size({RADIUS * 2, RADIUS * 2});
  set_z_index(90);
  set_process(true);
}

// Redraws on each tick, since the picture depends on the time left. Processing stops before the
// free is queued, so no further tick counts down.
void ClickEffect::process(double delta) {
  _left -= delta;
  queue_redraw();
  if (_left <= 0) {
    set_process(false);
    queue_free();
  }
}

void ClickEffect::draw_control(Canvas& canvas) {
  // Runs from 0 to 1 over the effect's life. The last tick can push _left below zero, and the
  // clamp keeps the ring's alpha from going negative.
  const double t = 1.0 - std::max(0.0, _left) / DURATION;
  const Vec2 centre{RADIUS, RADIUS};
  const double r = RADIUS * (0.3 + 0.7 * t);
  const Color ring{1.0, 0.95, 0.7, 0.8 * (1.0 - t)};
  // Eight spokes, 45 degrees apart, each drawn over the outer half of the radius. At the start r
  // is 2.4 with alpha 0.8, halfway 5.2 with 0.4, and at the end 8 with 0.
  for (int i = 0; i < 8; ++i) {
    const double a = i * 3.14159265358979 / 4.0;
    const Vec2 d{std::cos(a), std::sin(a)};
    canvas.draw_line(centre + d * (r * 0.5), centre + d * r, ring, 1.5);
  }
}

// ---- ShopInputHandler ----

ShopInputHandler::ShopInputHandler() {
  set_name("ShopInputHandler");
  set_mouse_filter(MouseFilter::IGNORE);
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  set_z_index(90);
}

// Pairs a left press with the next left release. A release with no press seen before it is
// ignored, and a new press replaces the old one.
void ShopInputHandler::observe(const InputEvent& event) {
  if (event.type != InputEventType::MOUSE_BUTTON || event.button != static_cast<int>(MouseButton::LEFT)) return;
  if (event.pressed) {
    _tracking = true;
    _press = event.position;
    return;
  }
  if (!_tracking) return;
  _tracking = false;
  const Gui* g = gui();
  // A release that ends a drag makes no mark, however close to the press it falls. A distance of
  // exactly 30 still counts as a click.
  if ((event.position - _press).length() > MAX_CLICK_DISTANCE || (g && g->is_dragging())) return;
  auto fx = std::make_unique<ClickEffect>();
  // Turns the canvas point into a local one and steps back by the radius, so the burst is centred
  // on the pointer: with the handler at the origin, a release at (100, 50) puts the effect at (92,
  // 42).
  fx->set_position(event.position - global_position() - Vec2{ClickEffect::RADIUS, ClickEffect::RADIUS});
  add_child(std::move(fx));
  ++_made;
}

}  // namespace kelvari
