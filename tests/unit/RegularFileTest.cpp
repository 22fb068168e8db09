// The program's text files are read only when they are regular files, and
// never beyond a bound: a FIFO, a device or a folder in their place counts as
// a missing file, and nothing waits or grows without end.

#include "base/RegularFile.h"
#include "playback/device/ProtocolTable.h"
#include "sources/SourcesFile.h"

#include "support/BoundedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using pxwtest::RunBoundedInChild;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

const std::string kSourcesLine = "       3        2        1        1        1 10.0.0.3\n";
const std::string kProtocolLine = "2 rtsp 554 rtsp://{ip}:{port}/x\n";

// What can stand at a file's name: `make` puts it at `path`, writing
// `content` where the kind holds content.
struct Kind {
    const char* what;
    std::function<void(const std::string& path, const std::string& content)> make;
    bool readable; // read as a file, rather than taken as missing
};

const Kind kKinds[] = {
    {"regular file", [](const std::string& p, const std::string& c) { WriteWholeFile(p, c); },
     true},
    {"link to a regular file",
     [](const std::string& p, const std::string& c) {
         WriteWholeFile(p + ".target", c);
         std::filesystem::create_symlink(p + ".target", p);
     },
     true},
    {"nothing", [](const std::string&, const std::string&) {}, false},
    {"FIFO without a writer",
     [](const std::string& p, const std::string&) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)); },
     false},
    {"link to /dev/zero",
     [](const std::string& p, const std::string&) {
         std::filesystem::create_symlink("/dev/zero", p);
     },
     false},
    {"link to /dev/null",
     [](const std::string& p, const std::string&) {
         std::filesystem::create_symlink("/dev/null", p);
     },
     false},
    {"folder",
     [](const std::string& p, const std::string&) { std::filesystem::create_directory(p); }, false},
    {"dangling link",
     [](const std::string& p, const std::string&) {
         std::filesystem::create_symlink(p + ".gone", p);
     },
     false},
};

TEST(RegularTextFile, OnlyRegularFilesAreRead)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        const std::string path = dir.file("file.txt");
        kind.make(path, "some text\n");
        const auto run = RunBoundedInChild(
            [&] {
                const auto text = ReadRegularTextFile(path);
                if (!kind.readable)
                    return text ? 1 : 0;
                return text == std::optional<std::string>("some text\n") ? 0 : 1;
            },
            10s);
        EXPECT_TRUE(run.ended) << run.stopped;
        EXPECT_EQ(0, run.result);
    }
}

TEST(RegularTextFile, ReadsNoFurtherThanTheLimitAndKeepsWholeLines)
{
    struct Case {
        const char* what;
        std::string content;
        size_t limit;
        std::string expected;
    } cases[] = {
        {"shorter than the limit", "one\ntwo\n", 100, "one\ntwo\n"},
        {"exactly the limit", "one\ntwo\n", 8, "one\ntwo\n"},
        {"cut inside a line", "one\ntwo\nthree\n", 10, "one\ntwo\n"},
        {"cut after a line end", "one\ntwo\nthree\n", 8, "one\ntwo\n"},
        {"no line end within the limit", std::string(50, 'x') + "\n", 10, ""},
        {"last line without a line end", "one\ntwo", 100, "one\ntwo"},
        {"empty", "", 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteWholeFile(dir.file("f"), c.content);
        EXPECT_EQ(std::optional<std::string>(c.expected),
                  ReadRegularTextFile(dir.file("f"), c.limit));
    }
}

TEST(RegularTextFile, TheLimitHoldsSixtyFourSourcesWithTheLongestPaths)
{
    SourceTable table;
    for (int n = 0; n < kSourceCount; ++n) {
        table[n].used = 1;
        table[n].type = 16;
        table[n].address = "/" + std::string(4094, 'a' + n % 26);
    }
    TempDir dir;
    ASSERT_EQ("", SaveSourcesTo(dir.file("sources.pxw"), table));
    SourceTable loaded;
    EXPECT_EQ(size_t(kSourceCount), LoadSourcesFrom(dir.file("sources.pxw"), loaded).size());
    for (int n = 0; n < kSourceCount; ++n)
        EXPECT_EQ(table[n].address, loaded[n].address) << n;
}

// The sources file and the protocol table through their own loaders: what
// is not a regular file loads nothing, at once and in little memory.
TEST(RegularTextFile, LoadersTakeWhatIsNotARegularFileAsMissing)
{
    struct Loader {
        const char* what;
        std::string content;
        std::function<size_t(const std::string& path)> load; // entries loaded
    } loaders[] = {
        {"sources.pxw", kSourcesLine,
         [](const std::string& path) {
             SourceTable table;
             return LoadSourcesFrom(path, table).size();
         }},
        {"protocols.txt", kProtocolLine,
         [](const std::string& path) { return device::ProtocolTable::Load(path).Size(); }},
    };
    for (const Loader& loader : loaders) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(std::string(loader.what) + " as " + kind.what);
            TempDir dir;
            const std::string path = dir.file(loader.what);
            kind.make(path, loader.content);
            const auto run =
                RunBoundedInChild([&] { return int(loader.load(path)); }, 10s, size_t(256) << 20);
            EXPECT_TRUE(run.ended) << run.stopped;
            EXPECT_EQ(kind.readable ? 1 : 0, run.result);
        }
    }
}

} // namespace
