// check-content: loads a content folder and reports every problem the content
// checker finds, one per line, records no rule reaches among them. Exits 1
// when there is any.

#include <cstdio>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "game/database/content_checker.h"
#include "game/database/game_database.h"
#include "game/rounds/content_reach.h"
#include "tool_command.h"
#if KELVARI_TOOLS_WITH_UI
#include "game/presentation/effects/effect_scenes.h"
#endif

KELVARI_TOOL_COMMAND(check_content, "check-content",
                     "check the content folder: check-content [content_dir] [--source src_dir]") {
  kelvari::fs::path content = kelvari::content_dir();
  kelvari::ContentCheckOptions options;
  options.check_pictures = true;
  options.every_language = true;
  options.reach = kelvari::content_reach();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--source" && i + 1 < args.size())
      options.source_dir = args[++i];
    else
      content = args[i];
  }
  if (options.source_dir.empty() && kelvari::fs::is_directory(content.parent_path() / "src"))
    options.source_dir = content.parent_path() / "src";
#if KELVARI_TOOLS_WITH_UI
  options.check_effect_scene = [root = content.string()](const std::string& path, kelvari::EffectSceneKind kind) {
    return kelvari::effects::check_effect_scene_file(root, path, kind);
  };
#endif
  kelvari::set_console_log_level(kelvari::LogLevel::ERROR);
  kelvari::LogCapture quiet;  // the checker reports every load problem itself
  const kelvari::GameDatabase db(content);
  const auto problems = kelvari::check_content(db, options);
  for (const auto& p : problems) std::printf("%s\n", p.c_str());
  std::printf("check-content: %zu problem%s in %s\n", problems.size(), problems.size() == 1 ? "" : "s",
              content.string().c_str());
  return problems.empty() ? 0 : 1;
}
