// The community link: QQ only for exactly "zh_CN", Discord otherwise, the
// texts untranslated, switching live with the language, and the press opening
// the chosen link.

#include <gtest/gtest.h>

#include "engine/core/translation.h"
#include "game/presentation/widgets/title/social_link_button.h"
#include "title_fixture.h"

namespace kelvari {
namespace {

// Runs one button through a list of locales and checks its text, icon and link after each change,
// then presses it and reads the address recorded by the harness's fake system. The button is made
// once and never rebuilt, so the results depend on it following the language change.
TEST(SocialLinkButton, ServiceByLocaleSwitchingLiveAndOpeningItsLink) {
  testkit::TitleScreen s;
  auto* button = s.h->root().make_child<SocialLinkButton>();
  button->link_url = "https://discord.example/invite";
  button->cn_url = "https://qq.example/group";
  struct Case {
    const char* locale;
    const char* text;
    const char* url;
  };
  // "zh_TW" guards against matching on the language part alone, and the second "zh_CN" proves that
  // the button can switch back after it has left that locale.
  const Case cases[] = {{"en", "Discord", "https://discord.example/invite"},
                        {"zh_CN", "QQ", "https://qq.example/group"},
                        {"zh_TW", "Discord", "https://discord.example/invite"},
                        {"ja", "Discord", "https://discord.example/invite"},
                        {"zh_CN", "QQ", "https://qq.example/group"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Translation::instance().set_locale(c.locale);
    EXPECT_EQ(button->text(), c.text) << "refreshed without reopening";
    EXPECT_FALSE(button->auto_translate());
    EXPECT_EQ(button->icon_path(), std::string(c.text) == "QQ" ? button->qq_icon : button->discord_icon);
    EXPECT_EQ(button->get_link_url(), c.url);
    // Opened addresses pile up in this list, so it is emptied to leave exactly one entry per
    // press.
    s.h->os().opened_urls.clear();
    button->pressed.emit();
    EXPECT_EQ(s.h->os().opened_urls, (std::vector<std::string>{c.url}));
  }
  // The Translation instance is shared beyond this test, so the locale is put back. The checks
  // above do not stop the test, so a failed case still gets here.
  Translation::instance().set_locale("en");
}

}  // namespace
}  // namespace kelvari
