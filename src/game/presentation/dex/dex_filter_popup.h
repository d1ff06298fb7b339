#pragma once
// The dex's filter popup: one option per creature type and per rarity of the
// tab's listing, in one group where pressing the active option releases it.
// Switching from one option to another arrives as one `filter_changed`,
// whichever order the release and the press come in.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/dex/dex_listing.h"

namespace kelvari {

class MenuSelector;
class SoundEffect;

class DexFilterOptionButton : public Button {
  KELVARI_NODE(DexFilterOptionButton, Button)

 public:
  static constexpr double HEIGHT = 20.0;
  static constexpr double MIN_WIDTH = 72.0;

  DexFilterOptionButton();
  void populate(const std::string& plate, const std::string& text_key);
  DexFilter filter;
  std::shared_ptr<SoundEffect> hovered_sfx;

  NinePatchRect& plate() const { return *_bg; }
  Label& label() const { return *_label; }
  Control& indicator() const { return *_indicator; }
  bool highlighted() const { return _indicator->visible(); }

 protected:
  void on_mouse_enter() override;
  void on_mouse_exit() override;
  void on_focus_enter() override;
  void on_focus_exit() override;

 private:
  void refresh_highlight();
  bool _hovered = false;
  NinePatchRect* _bg = nullptr;
  Label* _label = nullptr;
  NinePatchRect* _indicator = nullptr;
};

class DexFilterPopup : public Control {
  KELVARI_NODE(DexFilterPopup, Control)

 public:
  static constexpr double PANEL_WIDTH = 320.0;
  static constexpr std::array<const char*, 6> RARITY_KEYS = {"rarity.common",     "rarity.uncommon",  "rarity.rare",
                                                             "rarity.super_rare", "rarity.legendary", "rarity.mythic"};

  DexFilterPopup();

  void open(const std::vector<std::string>& type_ids, const std::vector<int>& tiers, const DexFilter& active);
  void close();
  bool is_open() const { return visible() && !_closing; }
  void sync_active(const DexFilter& active);

  Signal<> close_requested;
  Signal<DexFilter> filter_changed;

  const std::vector<DexFilterOptionButton*>& options() const { return _options; }
  Button& close_button() const { return *_close; }
  PanelContainer& panel() const { return *_panel; }
  Control& type_section() const { return *_type_section; }
  Control& rarity_section() const { return *_rarity_section; }
  HFlowContainer& type_flow() const { return *_type_flow; }
  HFlowContainer& rarity_flow() const { return *_rarity_flow; }
  MenuSelector& ring() const { return *_ring; }
  // The layout finish has wired the focus of the last opening.
  bool is_finished() const { return _finished; }
  // Gives the focus to the pressed option, else the first, else the close button.
  void seed_focus();

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void add_option(HFlowContainer& flow, const std::string& plate, const std::string& key, const DexFilter& filter);
  void on_option_toggled(DexFilterOptionButton* option, bool pressed);
  void confirm_release();
  Task<> finish_layout(uint64_t generation);
  void fit_panel();
  void wire_focus();
  bool handle_input(const InputEvent& event);

  ColorRect* _backdrop = nullptr;
  PanelContainer* _panel = nullptr;
  Button* _close = nullptr;
  VBoxContainer* _type_section = nullptr;
  VBoxContainer* _rarity_section = nullptr;
  HFlowContainer* _type_flow = nullptr;
  HFlowContainer* _rarity_flow = nullptr;
  MenuSelector* _ring = nullptr;
  AnimationPlayer* _player = nullptr;
  std::shared_ptr<ButtonGroup> _group;
  std::vector<DexFilterOptionButton*> _options;
  std::shared_ptr<SoundEffect> _open_sfx;
  bool _closing = false;
  bool _finished = false;
  bool _pending_clear = false;
  uint64_t _generation = 0;
  DexFilter _active;
  ScopedConnection _input_handler;
  ScopedConnection _input_kind;
};

// Rows of controls laid out left to right: a control joins the row while its
// top lies within 1 px of the row's first control.
std::vector<std::vector<Control*>> rows_from_positions(const std::vector<Control*>& controls);

}  // namespace kelvari
