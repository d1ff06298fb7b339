#pragma once
// The painter's and the smuggler's species lists: a grid of cells, each with
// the species' picture and its name in its rarity colour. Hovering a cell
// shows the creature's card as it would be in this run; inspecting opens the
// full inspect popup on it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/model/monster_instance.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/records/species_record.h"

namespace kelvari {

class AutoShrinkLabel;
class DescriptionBox;
class MenuSelector;
class MonsterInspectPopup;

class PaintedSpeciesCell : public Control {
  KELVARI_NODE(PaintedSpeciesCell, Control)

 public:
  static constexpr double WIDTH = 64.0;
  static constexpr double HEIGHT = 66.0;
  static constexpr const char* RING_TEXTURE = "art/ui/board/select_hard.png";
  // The rarity colour of a tier (tiers outside 1 to 6 take the nearest end).
  static std::string rarity_colour(int tier);

  PaintedSpeciesCell();

  std::shared_ptr<SoundEffect> hovered_sfx;
  Signal<PaintedSpeciesCell*, SpeciesRef> cell_hovered;
  Signal<PaintedSpeciesCell*, SpeciesRef> inspect_requested;

  void populate(const SpeciesRef& species);
  const SpeciesRef& get_species() const { return _species; }
  void set_selected(bool on);
  bool is_selected() const;
  AutoShrinkLabel& name_label() const { return *_name; }
  ImageRect& image() const { return *_image; }

  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_mouse_enter() override;
  void on_focus_enter() override;

 private:
  void hover();

  SpeciesRef _species;
  ImageRect* _image = nullptr;
  AutoShrinkLabel* _name = nullptr;
  Control* _ring = nullptr;
};

class PaintedSpeciesPopup : public Control {
  KELVARI_NODE(PaintedSpeciesPopup, Control)

 public:
  static constexpr int COLUMNS = 5;
  static constexpr const char* PANEL_TEXTURE = "art/ui/themes/panel.png";

  PaintedSpeciesPopup();
  ~PaintedSpeciesPopup() override;

  Signal<> close_requested;

  void populate(const std::vector<std::string>& species_ids, const std::string& header_key = "ui.painted_species.title",
                const std::string& empty_key = "ui.painted_species.empty");
  void play_show_animation();

  // A fresh creature of the species with the live run's paint.
  static MonsterRef preview_creature(const SpeciesRef& species);

  // ---- What shows ----
  std::vector<PaintedSpeciesCell*> cells() const;
  PaintedSpeciesCell* selected_cell() const;
  Label& header() const { return *_header; }
  Label& empty_label() const { return *_empty; }
  GridContainer& grid() const { return *_grid; }
  Button& close_button() const { return *_close; }
  DescriptionBox& card() const { return *_card; }
  MonsterInspectPopup& inspect_popup() const { return *_inspect; }
  MenuSelector& ring() const { return *_ring; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void on_visibility_changed() override;

 private:
  void select(PaintedSpeciesCell* cell);
  void inspect(PaintedSpeciesCell* cell);
  bool handle_input(const InputEvent& event);
  bool using_controller() const;
  Control* first_focus_target() const;

  Label* _header = nullptr;
  GridContainer* _grid = nullptr;
  Label* _empty = nullptr;
  Button* _close = nullptr;
  Control* _layer = nullptr;
  MenuSelector* _ring = nullptr;
  DescriptionBox* _card = nullptr;
  MonsterInspectPopup* _inspect = nullptr;
  NodeRef<PaintedSpeciesCell> _selected;
  bool _focus_pending = false;
  ScopedConnection _input;
};

}  // namespace kelvari
