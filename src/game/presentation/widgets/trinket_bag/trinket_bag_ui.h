#pragma once
// The trinket bag of the heads-up display: a bag button with the number of
// trinkets held, opening a panel of icons, one per distinct trinket (with a
// count where one is held more than once), each mysterious mask on its own
// with the trainer it stands for, and used trinkets dimmed after the rest.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/records/trinket_record.h"

namespace kelvari {

// One icon of a trinket list.
class TrinketIcon : public Control {
  KELVARI_NODE(TrinketIcon, Control)

 public:
  static constexpr double SIZE = 28.0;
  static constexpr double USED_BRIGHTNESS = 0.35;
  static constexpr const char* SLOT_TEXTURE = "art/ui/trinket_bag/icon_slot.png";
  static constexpr const char* HOVER_TEXTURE = "art/ui/trinket_bag/hover_marker.png";

  // With `own_hover_marker` the icon lights a marker of its own on hover.
  explicit TrinketIcon(bool own_hover_marker = false);

  std::shared_ptr<SoundEffect> hovered_sfx;

  void refresh(TrinketRef trinket, int count = 1, const std::string& description_override = "", bool is_used = false);
  void set_focus_hover(bool on);

  Signal<TrinketRef, std::string> hovered;
  Signal<> unhovered;

  const TrinketRef& current_trinket() const { return _trinket; }
  const std::string& description_override() const { return _override; }
  bool is_used() const { return _used; }
  ImageRect& image() const { return *_image; }
  Label& count_label() const { return *_count; }
  Control* own_hover_marker() const { return _marker; }
  // Focus handling is wired once.
  bool focus_wired = false;

  void draw_control(Canvas& canvas) override;

 protected:
  void on_mouse_enter() override { set_focus_hover(true); }
  void on_mouse_exit() override { set_focus_hover(false); }

 private:
  TrinketRef _trinket;
  std::string _override;
  bool _used = false;
  ImageRect* _image = nullptr;
  Label* _count = nullptr;
  Control* _marker = nullptr;
};

class TrinketBagUI : public Control {
  KELVARI_NODE(TrinketBagUI, Control)

 public:
  static constexpr int DEFAULT_ICON_COUNT = 8;
  static constexpr int COLUMNS = 4;
  // Rows the panel shows before it scrolls.
  static constexpr int VISIBLE_ROWS = 3;
  static constexpr const char* PANEL_TEXTURE = "art/ui/themes/panel.png";

  // An entry of the bag: one icon's contents.
  struct Entry {
    std::string id;
    int count = 1;
    std::string override_text;
    bool used = false;
  };

  // `icon_count`: the icons the layout holds; the grid never holds fewer.
  explicit TrinketBagUI(int icon_count = DEFAULT_ICON_COUNT);

  std::string bag_closed_texture = "art/ui/hud/bag_closed.png";
  std::string bag_open_texture = "art/ui/hud/bag_open.png";

  // The entries the lists give, in icon order (held first, then used).
  static std::vector<Entry> build_entries(const std::vector<std::string>& trinket_ids,
                                          const std::vector<std::string>& used_trinket_ids,
                                          const std::vector<std::string>& mask_trainer_choices);
  // "(name) passive description" of a trainer id; "" for an empty or unknown id.
  static std::string mask_text(const std::string& trainer_id);

  void refresh(const std::vector<std::string>& trinket_ids, const std::vector<std::string>& used_trinket_ids = {},
               const std::vector<std::string>& mask_trainer_choices = {});
  void close();
  void toggle();
  bool is_open() const;

  // ---- Controller ----
  void make_trinkets_focusable();
  void focus_first_trinket();
  std::vector<TrinketIcon*> get_focusable_trinkets() const;
  void release_trinket_focus();
  bool is_trinket_node(const Node* node) const;

  Signal<TrinketRef, std::string> trinket_hovered;
  Signal<> trinket_unhovered;
  Signal<TrinketBagUI*> bag_opened;

  // ---- What shows ----
  int minimum_icon_count() const { return _minimum_icons; }
  std::vector<TrinketIcon*> icons() const;
  TextureButton& open_button() const { return *_open; }
  Label& count_label() const { return *_count; }
  Label& title_label() const { return *_title; }
  Control& panel() const { return *_panel; }
  ScrollContainer& scroll() const { return *_scroll; }
  Control& hover_marker() const { return *_hover_marker; }

 private:
  TrinketIcon* add_icon();
  void on_icon_hovered(TrinketIcon* icon, const TrinketRef& trinket, const std::string& override_text);
  void on_icon_unhovered();
  bool using_controller() const;

  int _minimum_icons = DEFAULT_ICON_COUNT;
  TextureButton* _open = nullptr;
  Label* _count = nullptr;
  Label* _title = nullptr;
  PanelContainer* _panel = nullptr;
  ScrollContainer* _scroll = nullptr;
  GridContainer* _grid = nullptr;
  Control* _hover_marker = nullptr;
};

}  // namespace kelvari
