// The plug-in as libVLC's module bank sees it: its exports, its module declaration
// through vlc_entry, and vlc_entry's behaviour when a declaration fails or when the
// core runs it a second time to activate the module.
#include "PsmfTestFixture.h"

#include <vlc_plugin.h>

namespace psmftest {
namespace {

using ModuleTest = PsmfTest;

TEST_F(ModuleTest, DeclaresThePsmfDemuxModule) {
    const PluginLoader& loader = PsmfHost::Loader();
    EXPECT_EQ(loader.Export("vlc_entry_api_version"), "4.0.6");
    EXPECT_EQ(loader.Export("vlc_entry_copyright"), VLC_COPYRIGHT_VIDEOLAN);
    EXPECT_EQ(loader.Export("vlc_entry_license"), VLC_LICENSE_LGPL_2_1_PLUS);

    ModuleDescription d;
    ASSERT_EQ(loader.Describe(d), 0);
    EXPECT_EQ(d.targetError, "");
    const std::vector<int> order = {VLC_MODULE_CREATE,      VLC_MODULE_NAME,    VLC_MODULE_SHORTNAME,
                                    VLC_MODULE_DESCRIPTION, VLC_CONFIG_CREATE,  VLC_CONFIG_VALUE,
                                    VLC_MODULE_CAPABILITY,  VLC_MODULE_SCORE,   VLC_MODULE_CB_OPEN,
                                    VLC_MODULE_CB_CLOSE,    VLC_MODULE_SHORTCUT};
    EXPECT_EQ(d.properties, order);
    EXPECT_EQ(d.name, "psmf");
    EXPECT_EQ(d.shortName, "PSMF");
    EXPECT_EQ(d.description, "PlayStation Movie Format demuxer");
    EXPECT_EQ(d.configType, CONFIG_SUBCATEGORY);
    EXPECT_EQ(d.configValue, 403);
    EXPECT_EQ(d.capability, "demux");
    EXPECT_EQ(d.score, 10);
    EXPECT_EQ(d.openName, "Open");
    EXPECT_EQ(d.closeName, "Close");
    EXPECT_EQ(d.shortcuts, (std::vector<std::string>{"psmf", "ext-pmf"}));
}

TEST_F(ModuleTest, IsRepeatableAndActivatesWithoutOutPointers) {
    ModuleDescription first, second, activated;
    ASSERT_EQ(PsmfHost::Loader().Describe(first), 0);
    ASSERT_EQ(PsmfHost::Loader().Describe(second), 0);
    EXPECT_EQ(first.properties, second.properties);
    EXPECT_EQ(first.open, second.open);

    // The activating pass leaves `module` and `config` unwritten: vlc_entry must not use them.
    ASSERT_EQ(PsmfHost::Loader().Activate(activated), 0);
    EXPECT_EQ(activated.openName, "Open");
    EXPECT_EQ(activated.open, first.open);
    EXPECT_EQ(activated.close, first.close);
}

TEST_F(ModuleTest, StopsAtTheFirstFailedDeclaration) {
    // k: the declaration made to fail; calls: how many vlc_entry made; result.
    // The sub-category item (5 and 6) is not checked, as in libVLC's own macro.
    const struct {
        int k, calls, result;
    } cases[] = {{1, 1, -1}, {2, 2, -1}, {3, 3, -1}, {4, 4, -1},   {5, 11, 0},  {6, 11, 0},
                 {7, 7, -1}, {8, 8, -1}, {9, 9, -1}, {10, 10, -1}, {11, 11, -1}};
    for (const auto& c : cases) {
        ModuleDescription d;
        EXPECT_EQ(PsmfHost::Loader().Describe(d, c.k), c.result) << "failing declaration " << c.k;
        EXPECT_EQ(static_cast<int>(d.properties.size()), c.calls) << "failing declaration " << c.k;
    }
}

}  // namespace
}  // namespace psmftest
