/*
 * Switches a button's text, icon and target address between two variants on a single test, whether
 * the current locale equals QQ_LOCALE exactly. The look is refreshed on construction, on entering
 * the tree and on locale changes while inside it.
 */
#include "game/presentation/widgets/title/social_link_button.h"

#include "engine/core/os/os_services.h"
#include "engine/core/translation.h"

namespace kelvari {

const NodeClass& SocialLinkButton::static_class() {
  static const NodeClass cls = NodeClass::define<SocialLinkButton>("SocialLinkButton", [](NodeClass& c) {
    c.property<SocialLinkButton>(
        "link_url", [](const SocialLinkButton& b) { return b.link_url; },
        [](SocialLinkButton& b, const std::string& v) { b.link_url = v; });
    c.property<SocialLinkButton>(
        "cn_url", [](const SocialLinkButton& b) { return b.cn_url; },
        [](SocialLinkButton& b, const std::string& v) { b.cn_url = v; });
  });
  return cls;
}

SocialLinkButton::SocialLinkButton() {
  set_name("SocialLinkButton");
  set_focus_mode(FocusMode::ALL);
  set_auto_translate(false);
  pressed.connect([this] {
    // Looked up at the moment of the press, so the address fits the locale and property values in
    // force then; an empty one opens nothing.
    const std::string url = get_link_url();
    if (!url.empty()) os_services().open_url(url);
  });
  update_button();
}

bool SocialLinkButton::is_qq_locale() { return Translation::instance().locale() == QQ_LOCALE; }

std::string SocialLinkButton::get_link_url() const { return is_qq_locale() ? cn_url : link_url; }

void SocialLinkButton::update_button() {
  const bool qq = is_qq_locale();
  set_text(qq ? QQ_TEXT : DISCORD_TEXT);
  _icon = qq ? qq_icon : discord_icon;
  set_icon(_icon);
}

void SocialLinkButton::on_enter_tree() {
  Button::on_enter_tree();
  // The locale can change while the button is outside the tree and not connected, so the look is
  // refreshed before listening starts again.
  update_button();
  _locale = Translation::instance().locale_changed.connect([this](const std::string&) { update_button(); });
}

void SocialLinkButton::on_exit_tree() {
  _locale.disconnect();
  Button::on_exit_tree();
}

}  // namespace kelvari
