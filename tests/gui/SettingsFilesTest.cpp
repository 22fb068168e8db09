// A settings file that is damaged, in the way, or cannot be written never
// brings up a message: the program takes what it can read, defaults for the
// rest, and the close writes what it can. The toolkit's log stands for the
// message boxes here (the real program's log shows each message as a box).

#include "GuiHarness.h"

#include "app/Globals.wx.h"
#include "wall/WallStartup.wx.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using pxwtest::GuiTest;
using pxwtest::ReadWholeFile;
using pxwtest::WriteWholeFile;

namespace {

// What a start without any settings gives on the test display (one monitor
// of 1920 x 1200).
constexpr int32_t kDefaultWidth = 1920;
constexpr int32_t kDefaultHeight = 1200;

struct Damaged {
    const char* what;
    const char* content;
    bool presetPage;
    int32_t arrangement, width, height, mode;
    bool recover;
};

const Damaged kDamaged[] = {
    {"a broken group line before the values",
     "[[[broken\n[SOFTWARE/Ostrel/PXW]\nStartupMode=1\nLayout=4\nWidth=1024\nHeight=768\n"
     "PXWMode=1\nRecoverStreams=0\n",
     true, 4, 1024, 768, 1, false},
    {"values that are not numbers",
     "[SOFTWARE/Ostrel/PXW]\nStartupMode=yes\nLayout=4\nWidth=abc\nHeight=768\nPXWMode=1x\n"
     "RecoverStreams=off\n",
     false, 4, kDefaultWidth, 768, 0, true},
    {"a number beyond 32 bits",
     "[SOFTWARE/Ostrel/PXW]\nStartupMode=1\nWidth=99999999999\nHeight=768\n"
     "RecoverStreams=-99999999999\n",
     true, 0, kDefaultWidth, 768, 0, true},
    {"a broken group line inside the group",
     "[SOFTWARE/Ostrel/PXW]\nStartupMode=1\n[[[broken\nHeight=600\n=\n]]]\nLayout=1\n", true, 1,
     kDefaultWidth, 600, 0, true},
    {"binary noise", "\x01\x02[\xff\xfe]]\n\x00\x7f=\n", false, 0, kDefaultWidth, kDefaultHeight, 0,
     true},
};

class DamagedSettingsTest : public GuiTest, public ::testing::WithParamInterface<Damaged> {
  protected:
    void PrepareWorkingDir() override { WriteSettings(GetParam().content); }
};

TEST_P(DamagedSettingsTest, StartAndCloseShowNothingAndKeepWhatWasReadable)
{
    const Damaged& c = GetParam();
    EXPECT_TRUE(log->messages.empty()) << log->messages.front();
    EXPECT_EQ(c.presetPage, g_presetPanel->IsShown());
    EXPECT_EQ(c.arrangement, CurrentArrangement());
    EXPECT_EQ(c.width, CurrentMonitorWidth());
    EXPECT_EQ(c.height, CurrentMonitorHeight());
    EXPECT_EQ(c.mode, g_pxwMode);
    EXPECT_EQ(c.recover, RecoverLostStreams());
    EXPECT_TRUE(dialogs.shown.empty());

    CloseMainWindow();
    EXPECT_FALSE(MainWindowAlive());
    EXPECT_TRUE(log->messages.empty()) << log->messages.front();
    // The values in force are written, readable at the next start.
    const std::string text = ReadWholeFile(ConfigFile());
    for (const std::string& line :
         {"Layout=" + std::to_string(c.arrangement), "Width=" + std::to_string(c.width),
          "Height=" + std::to_string(c.height), "PXWMode=" + std::to_string(c.mode),
          std::string("RecoverStreams=") + (c.recover ? "1" : "0")})
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << " in\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettingsTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The settings directory given by XDG_CONFIG_HOME cannot hold the file.
struct Unwritable {
    const char* what;
    // Makes the configuration home below `temp` and returns its path.
    std::string (*make)(const std::string& temp);
};

const Unwritable kUnwritable[] = {
    {"a regular file stands where its folder would be",
     [](const std::string& temp) {
         WriteWholeFile(temp + "/not-a-folder", "x");
         return temp + "/not-a-folder/config";
     }},
    {"a folder stands where the file would be",
     [](const std::string& temp) {
         std::filesystem::create_directories(temp + "/config/pxw-manager/pxw-manager.conf");
         return temp + "/config";
     }},
    {"a folder that nobody may create in",
     [](const std::string&) { return std::string("/proc/self"); }},
};

class UnwritableSettingsTest : public GuiTest, public ::testing::WithParamInterface<Unwritable> {
  protected:
    void PrepareWorkingDir() override
    {
        const std::string home = GetParam().make(WorkDir() + "/..");
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
};

TEST_P(UnwritableSettingsTest, StartAndCloseShowNothing)
{
    EXPECT_TRUE(log->messages.empty()) << log->messages.front();
    EXPECT_TRUE(g_setupPanel->IsShown());
    CloseMainWindow();
    EXPECT_FALSE(MainWindowAlive());
    EXPECT_TRUE(log->messages.empty()) << log->messages.front();
    EXPECT_TRUE(dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UnwritableSettingsTest, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A FIFO in the settings file's place: start-up must not wait for a writer.
// Should it wait, a watchdog releases it after a while (a writer that opens
// and closes the FIFO) so the test fails instead of hanging.
class SettingsFifoTest : public GuiTest {
  protected:
    void PrepareWorkingDir() override
    {
        std::filesystem::create_directories(std::filesystem::path(ConfigFile()).parent_path());
        ASSERT_EQ(0, ::mkfifo(ConfigFile().c_str(), 0644));
        m_watchdog = std::thread([this, fifo = ConfigFile()] {
            // A start takes some seconds on a loaded machine; a wait for a
            // writer takes for ever.
            for (int i = 0; i < 9000 && !m_started; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (m_started)
                return;
            m_released = true;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
    }
    void TearDown() override
    {
        m_started = true;
        if (m_watchdog.joinable())
            m_watchdog.join();
        GuiTest::TearDown();
    }

    std::thread m_watchdog;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_released{false};
};

TEST_F(SettingsFifoTest, StartUpTakesItAsMissing)
{
    m_started = true;
    EXPECT_FALSE(m_released) << "start-up waited on the FIFO";
    EXPECT_TRUE(log->messages.empty()) << log->messages.front();
    EXPECT_EQ(kDefaultWidth, CurrentMonitorWidth());
    CloseMainWindow();
    EXPECT_FALSE(MainWindowAlive());
    struct stat info {};
    ASSERT_EQ(0, ::lstat(ConfigFile().c_str(), &info));
    EXPECT_TRUE(S_ISFIFO(info.st_mode) || S_ISREG(info.st_mode));
}

} // namespace
