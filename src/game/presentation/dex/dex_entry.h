#pragma once
// The two kinds of dex entry: the entry card (a creature, trinket or item with
// its name in its rarity colour, and for creatures the player's three marks)
// and the trainer entry (the trainer's portrait). Both become the dex's
// selection when the pointer enters them or a controller focuses them.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/dex/dex_listing.h"

namespace kelvari {

class SoundEffect;

// What the dex entries share: the selection frame, the hover signal and its sound.
class DexEntryBase : public PanelContainer {
  KELVARI_NODE(DexEntryBase, PanelContainer)

 public:
  static constexpr const char* SELECTION_TEXTURE = "art/ui/trainer/card_ring.png";

  DexEntryBase();
  void set_selected(bool on);
  bool is_selected() const { return _frame->visible(); }
  NinePatchRect& hovered_indicator() const { return *_frame; }

  // The pointer entered, or the entry took focus while a controller is in use.
  Signal<DexEntryBase*> entry_hovered;
  std::shared_ptr<SoundEffect> hovered_sfx;

 protected:
  void on_mouse_enter() override;
  void on_focus_enter() override;
  void emit_hovered();
  NinePatchRect* _frame = nullptr;
};

class DexEntry : public DexEntryBase {
  KELVARI_NODE(DexEntry, DexEntryBase)

 public:
  static constexpr double WIDTH = 76.0;
  static constexpr double HEIGHT = 66.0;
  static constexpr double SPRITE_SIZE = 36.0;
  static constexpr const char* FRAME_TEXTURE = "art/ui/board/slot_frame.png";
  static constexpr const char* OBSCURED_NAME = "???";

  DexEntry();
  void update_monster(const SpeciesRef& species);
  void update_trinket(const TrinketRef& trinket);
  void update_item(const ItemRef& item);

  const DexRecord& data() const { return _data; }
  bool is_obscured() const { return _obscured; }
  // Whether each mark (trophy, medal, star) shows as earned.
  bool mark_earned(int index) const;

  ImageRect& sprite() const { return *_sprite; }
  Label& name_label() const { return *_name; }
  HBoxContainer& achievement_box() const { return *_marks; }
  ImageRect& mark_icon(int index) const { return *_mark_icons[static_cast<size_t>(index)]; }

  // A right-button press on the card (consumed).
  Signal<DexEntry*> inspect_requested;

  bool gui_input(const InputEvent& event) override;

 private:
  void fill_common(const DexRecord& record, const AssetPath& picture);
  void apply_blackout(const std::string& id, int tier);

  DexRecord _data;
  bool _obscured = false;
  ImageRect* _sprite = nullptr;
  Label* _name = nullptr;
  HBoxContainer* _marks = nullptr;
  std::array<ImageRect*, 3> _mark_icons{};
};

class TrainerDexEntry : public DexEntryBase {
  KELVARI_NODE(TrainerDexEntry, DexEntryBase)

 public:
  static constexpr const char* FRAME_TEXTURE = "art/ui/trainer/card_frame.png";

  TrainerDexEntry();
  void update_trainer(const TrainerRef& trainer);
  const TrainerRef& get_trainer() const { return _data; }
  ImageRect& portrait() const { return *_portrait; }

 private:
  TrainerRef _data;
  ImageRect* _portrait = nullptr;
};

// The rarity colour of a tier (the nearest end outside 1 to 6).
Color dex_rarity_color(int tier);

}  // namespace kelvari
