#pragma once
// The title screen's community chat button: the QQ group for the Simplified
// Chinese interface, the Discord server for every other language. The service
// names are shown as they are, untranslated.

#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"

namespace kelvari {

class SocialLinkButton : public Button {
  KELVARI_NODE(SocialLinkButton, Button)

 public:
  static constexpr const char* QQ_LOCALE = "zh_CN";
  static constexpr const char* DISCORD_TEXT = "Discord";
  static constexpr const char* QQ_TEXT = "QQ";

  SocialLinkButton();

  std::string link_url = "https://discord.gg/kelvari";
  std::string cn_url = "https://qm.qq.com/q/kelvari";
  std::string discord_icon = "art/ui/title/chat_icon.png";
  std::string qq_icon = "art/ui/title/group_chat_icon.png";

  std::string get_link_url() const;
  void update_button();
  const std::string& icon_path() const { return _icon; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  static bool is_qq_locale();
  std::string _icon;
  ScopedConnection _locale;
};

}  // namespace kelvari
