#include "presets/PresetFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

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

    for (int attempt = 0; attempt < 25; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < 100000; ++i)
                WritePresetFile(path, i % 2 ? before : after);
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(300 + attempt * 389 % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const std::string content = pxwtest::ReadWholeFile(path);
        EXPECT_TRUE(content == before || content == after)
            << "attempt " << attempt << ": " << content.size() << " bytes";
    }
}
