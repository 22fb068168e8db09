#include "presets/PresetFile.h"

#include "support/KillWhileWriting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A preset written while the program is killed at any moment is either the
// old file or the new one, never a mix or a truncation.
TEST(PresetCrashSafety, KillingTheWriterNeverLeavesAPartialPreset)
{
    pxwtest::TempDir dir;
    const std::string path = dir.file("wall.preset");
    std::vector<PresetWindow> windows;
    for (int i = 0; i < 400; ++i)
        windows.push_back({i % 64, i * 10, i * 5, 640, 480});
    const std::string before = FormatPreset(1, windows);
    const std::string after = FormatPreset(2, windows);
    ASSERT_EQ("", WritePresetFile(path, before));

    pxwtest::KillWhileWriting(
        25, [&](int i) { WritePresetFile(path, i % 2 ? before : after); },
        [&](int attempt) {
            const std::string content = pxwtest::ReadWholeFile(path);
            EXPECT_TRUE(content == before || content == after)
                << "attempt " << attempt << ": " << content.size() << " bytes";
        });
}
