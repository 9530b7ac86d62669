// The entry points the host looks for in every plug-in file.
#include "support/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace colljac_test {
namespace {

TEST(Plugins, EveryRowIsBuilt) {
    for (Kind kind : all_kinds()) EXPECT_TRUE(built(kind)) << name(kind) << " missing at " << plugin_path(kind);
}

// The table and the build agree: every plug-in built is a row of the table.
TEST(Plugins, EveryBuiltPluginIsARow) {
    for (const std::string& built_name : built_names()) {
        bool row = false;
        for (Kind kind : all_kinds()) row = row || name(kind) == built_name;
        EXPECT_TRUE(row) << built_name << " is no row of the plug-in table";
    }
}

TEST(Plugins, RequiredApiVersionIsTheHostsInterfaceRelease) {
    for (Kind kind : all_kinds()) {
        COLLJAC_REQUIRE_BUILT(kind);
        const auto version = plugin(kind).api_version();
        EXPECT_EQ(version.first, 131610u) << name(kind);
        EXPECT_EQ(version.second, 120586240u) << name(kind);
    }
}

}  // namespace
}  // namespace colljac_test
