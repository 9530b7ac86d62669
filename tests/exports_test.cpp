// The entry points the host looks for in every plug-in file.
#include "support/run.h"

#include <gtest/gtest.h>

namespace colljac_test {
namespace {

TEST(Plugins, AllSevenAreBuilt) {
    for (Kind kind : all_kinds()) EXPECT_TRUE(built(kind)) << name(kind) << " missing at " << plugin_path(kind);
}

TEST(Plugins, RequiredApiVersionIsTheHostsInterfaceRelease) {
    for (Kind kind : all_kinds()) {
        if (!built(kind)) continue;
        const auto version = plugin(kind).api_version();
        EXPECT_EQ(version.first, 131610u) << name(kind);
        EXPECT_EQ(version.second, 120586240u) << name(kind);
    }
}

}  // namespace
}  // namespace colljac_test
