// The program's log file: where it goes, one line per event, the size cap
// with one older file kept, and places it must not write to.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/EventLog.h"
#include "support/TempDir.h"

namespace {

using pxwtest::ReadWholeFile;

size_t LineCount(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(EventLog, StateDirectoryFollowsTheBaseDirectoryRules)
{
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keepState = savedState ? savedState : "";
    const std::string keepHome = savedHome ? savedHome : "";
    const struct {
        const char* state; // null: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/state", "/home/op", "/srv/state/pxw-manager"},
        {nullptr, "/home/op", "/home/op/.local/state/pxw-manager"},
        {"", "/home/op", "/home/op/.local/state/pxw-manager"},
        {"relative/state", "/home/op", "/home/op/.local/state/pxw-manager"},
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(StateDirectoryPath(), c.expected) << (c.state ? c.state : "(unset)");
    }
    savedState ? setenv("XDG_STATE_HOME", keepState.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    savedHome ? setenv("HOME", keepHome.c_str(), 1) : unsetenv("HOME");
}

TEST(EventLog, LinesGoToAPrivateFileThatRotatesAtItsCap)
{
    pxwtest::TempDir dir;
    const std::string path = dir.path() + "/new/folders/pxw-manager.log";
    EventLog log(path, 400);
    log.Write("first line\nwith a break");
    const std::string first = ReadWholeFile(path);
    EXPECT_EQ(LineCount(first), 1u);
    EXPECT_NE(first.find(" first line with a break\n"), std::string::npos) << first;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir.path() + "/new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (int i = 0; i < 20; ++i)
        log.Write("line " + std::to_string(i) + " of a log that grows past its cap");
    const std::string current = ReadWholeFile(path);
    const std::string previous = ReadWholeFile(path + ".1");
    EXPECT_LE(current.size(), 400u);
    EXPECT_LE(previous.size(), 400u);
    EXPECT_NE(current.find("line 19 "), std::string::npos);
    EXPECT_EQ(::access((path + ".2").c_str(), F_OK), -1);
}

TEST(EventLog, NeverWritesThroughALinkOrIntoAFifo)
{
    pxwtest::TempDir dir;
    const std::string target = dir.file("elsewhere");
    pxwtest::WriteWholeFile(target, "keep\n");
    ASSERT_EQ(::symlink(target.c_str(), dir.file("link.log").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.log").c_str(), 0600), 0);
    for (const char* name : {"link.log", "fifo.log"}) {
        EventLog log(dir.file(name), 1000);
        log.Write("a line");
        log.Write("another");
    }
    EXPECT_EQ(ReadWholeFile(target), "keep\n");
}

} // namespace
