// Which provider a build gets: the local mock files inside the development
// editor, the cloud everywhere else (the cloud side is tested in tests/online).

#include <gtest/gtest.h>

#include "game/online/provider_factory.h"
#include "game/storage/local_json_provider.h"

using namespace kelvari;

namespace {

TEST(LocalProviderChoice, DevelopmentBuildsGetTheLocalProvider) {
  EXPECT_NE(dynamic_cast<LocalJSONProvider*>(online::make_data_provider(BuildKind::DEVELOPMENT).get()), nullptr);
  EXPECT_EQ(dynamic_cast<LocalJSONProvider*>(online::make_data_provider(BuildKind::RELEASE).get()), nullptr);
}

}  // namespace
