#pragma once
// TabContainer: its children are pages, one shown at a time under a row of
// tabs; clicking a tab shows its page. OptionButton: a drop-down of items
// (text and id) that opens a PopupMenu list below itself.

#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"

namespace kelvari {

class TabContainer : public Container {
  KELVARI_NODE(TabContainer, Container)

 public:
  TabContainer();
  explicit TabContainer(std::string name) : TabContainer() { set_name(std::move(name)); }

  int tab_count() const { return static_cast<int>(pages().size()); }
  int current_tab() const { return _current; }
  void set_current_tab(int index);
  Control* current_page() const;
  std::vector<Control*> pages() const;
  // A page's title: a translation key, the page's name by default.
  void set_tab_title(int index, std::string key);
  std::string tab_title(int index) const;
  // Where each tab sits in the row, in the container's coordinates.
  std::vector<Rect2> tab_rects() const;
  double tab_bar_height() const;

  Signal<int> tab_changed;
  // Any click on a tab, also on the current one.
  Signal<int> tab_clicked;

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 protected:
  void sort() override;

 private:
  // Shows the current page only. Done at once when a page arrives (callers read
  // which page shows), while the pages' rectangles wait for the layout.
  void show_current_page();
  int _current = 0;
};

class PopupMenu;

class OptionButton : public Button {
  KELVARI_NODE(OptionButton, Button)

 public:
  struct Item {
    std::string text;  // shown as it is (callers translate)
    int id = 0;
    bool disabled = false;
  };

  OptionButton();
  explicit OptionButton(std::string name) : OptionButton() { set_name(std::move(name)); }

  void add_item(std::string text, int id = -1);
  void clear_items();
  int item_count() const { return static_cast<int>(_items.size()); }
  const Item& item(int index) const { return _items.at(static_cast<size_t>(index)); }
  void set_item_disabled(int index, bool disabled);
  int selected() const { return _selected; }
  int selected_id() const { return _selected < 0 ? -1 : _items[static_cast<size_t>(_selected)].id; }
  // Selects without `item_selected`.
  void select(int index);
  int index_of_id(int id) const;

  bool is_open() const;
  void open();
  void close();
  PopupMenu* popup() const { return _popup; }

  Signal<int> item_selected;  // the index picked from the list

 private:
  void picked(int index);
  std::vector<Item> _items;
  int _selected = -1;
  PopupMenu* _popup = nullptr;
};

// A list of choices over everything else; a press outside it closes it.
class PopupMenu : public Container {
  KELVARI_NODE(PopupMenu, Container)

 public:
  PopupMenu();
  explicit PopupMenu(std::string name) : PopupMenu() { set_name(std::move(name)); }
  void set_items(const std::vector<std::string>& texts, const std::vector<bool>& disabled);
  Button* item_button(int index) const;
  void popup_at(Vec2 global_position, double min_width, int focus_index);
  void close();

  Signal<int> id_pressed;  // the index of the pressed item
  Signal<> closed;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void sort() override;
  void on_exit_tree() override;

 private:
  std::vector<Button*> _buttons;
  ScopedConnection _outside;
};

}  // namespace kelvari
