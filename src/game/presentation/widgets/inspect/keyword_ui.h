#pragma once
// KeywordUI: the block that explains one keyword (a status a creature deals,
// a term of its ability) under the keyword's name. The description card
// stacks them in its keyword column; the shop and battle widgets may show one
// on its own.
//
//   auto* row = column->make_child<KeywordUI>();
//   row->refresh(Stat::get_colored_stat_name(Stat::BURN), tr("keyword.description.burn"));
//
// Both texts may carry inline colour markup. The row is as wide as its
// parent gives it and as tall as its wrapped texts.

#include <string>

#include "engine/ui/container.h"
#include "engine/ui/label.h"

namespace kelvari {

class KeywordUI : public PanelContainer {
  KELVARI_NODE(KeywordUI, PanelContainer)

 public:
  static constexpr int KEYWORD_FONT_SIZE = 10;
  static constexpr int DESCRIPTION_FONT_SIZE = 9;

  KeywordUI();

  void refresh(const std::string& keyword, const std::string& description);

  RichTextLabel& keyword_label() const { return *_keyword; }
  RichTextLabel& description_label() const { return *_description; }

 private:
  RichTextLabel* _keyword = nullptr;
  RichTextLabel* _description = nullptr;
};

}  // namespace kelvari
