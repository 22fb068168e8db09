// Every stream plays in a host process of its own: a host that crashes,
// hangs or runs out of memory costs its own tile. The tile says so, on its
// strip and in the log, and comes back by itself; the tile beside it plays
// on. Whatever the hosts go through, the console keeps no thread,
// descriptor or memory of them, and no camera's password is ever on a
// command line or in an environment.

#include "TileRecoveryFixture.h"

#include <dirent.h>
#include <malloc.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/EventLog.h"
#include "playback/host/HostPool.h"
#include "playback/host/ProcessStreamHost.h"
#include "playback/host/RetiredHosts.h"

namespace {

using namespace tiletest;
using tilepeers::Camera;
using tilepeers::Road;

constexpr int kNeighbour = 6;

struct FaultRoad {
    const char* name;
    std::optional<Road> camera; // none: a local clip
    int32_t type;
};

void PrintTo(const FaultRoad& c, std::ostream* out)
{
    *out << c.name;
}

const FaultRoad kFaultRoads[] = {
    {"RtspDevice", Road::Rtsp, kRtspDevice}, {"MjpegDevice", Road::Mjpeg, kMjpegDevice},
    {"TsOverUdp", Road::UdpTs, kTsDevice},   {"AxrtpuUrl", Road::Rtsp, kUrlRoad},
    {"LocalFile", std::nullopt, kFileRoad},
};

enum class HostFault { Crash, Hang, Exhaustion };

struct FaultCase {
    const char* name;
    HostFault fault;
    const char* strip; // what the tile's strip begins with
    const char* log;   // what the log says of it
    int markWithinMs;
};

// A hang is seen when the host's beat has stood still for 5 s.
const FaultCase kFaults[] = {
    {"crash", HostFault::Crash, "stream crashed", "killed by SIGSEGV", 3000},
    {"hang", HostFault::Hang, "stream crashed", "stopped answering", 5000 + 3000},
    {"memory", HostFault::Exhaustion, "out of memory", "reached its memory limit", 15000},
};

class HostFaultTest : public TileFixture, public ::testing::WithParamInterface<FaultRoad> {
  protected:
    void SetUp() override
    {
        // The hosts of this test obey the test's hooks.
        setenv("PXW_HOST_TEST_HOOKS", "1", 1);
        TileFixture::SetUp();
    }
    void TearDown() override
    {
        TileFixture::TearDown();
        unsetenv("PXW_HOST_TEST_HOOKS");
    }
    void PrepareWorkingDir() override { ProvideClips(); }

    static uint64_t Frames(const IPPanel& tile)
    {
        const std::shared_ptr<media::StreamHealth> health = tile.CurrentHealth();
        return health ? health->Frames() : 0;
    }
};

TEST_P(HostFaultTest, AHostThatCrashesHangsOrRunsOutOfMemoryCostsItsOwnTile)
{
    std::unique_ptr<Camera> camera;
    std::string address = WorkFile("clips/solid-red.mp4");
    if (GetParam().camera) {
        camera = std::make_unique<Camera>(*GetParam().camera);
        ASSERT_TRUE(camera->Running()) << camera->Failure();
        address = HostPort(camera->Port());
    }
    Configure(GetParam().type, address);
    SourceEntry& neighbourRow = (*g_sourceTable)[kNeighbour];
    neighbourRow = SourceEntry{1, kFileRoad, 0, WorkFile("clips/solid-blue.mp4")};
    SelectChoice("ID_SETUP_LAYOUT", 1); // four panels
    ASSERT_GE(g_panels.size(), 2u);
    panel = g_panels.front();
    IPPanel* neighbour = *std::next(g_panels.begin());
    panel->Play(kCamera);
    neighbour->Play(kNeighbour);
    ASSERT_TRUE(PumpUntil([&] { return State() == TileState::Live; }, 15000))
        << TileStateName(State());
    ASSERT_TRUE(PumpUntil([&] { return neighbour->Tile().State() == TileState::Live; }, 15000));
    PointerAway();

    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        ASSERT_TRUE(panel->CurrentStream());
        const int pid = panel->CurrentStream()->ProcessId();
        ASSERT_GT(pid, 0) << "the stream plays in a process of its own";
        const uint64_t neighbourFrames = Frames(*neighbour);
        switch (fault.fault) {
        case HostFault::Crash:
            ASSERT_EQ(::kill(pid, SIGSEGV), 0);
            break;
        case HostFault::Hang:
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            break;
        case HostFault::Exhaustion:
            ASSERT_TRUE(panel->CurrentStream()->SendTestHook("exhaust-memory"));
            break;
        }
        const auto told = [&] {
            return StripText().ToStdString(wxConvUTF8).rfind(fault.strip, 0) == 0;
        };
        EXPECT_TRUE(PumpUntil(told, fault.markWithinMs))
            << TileStateName(State()) << ": '" << StripText() << "'";
        const std::string log = pxwtest::ReadWholeFile(ProgramLogPath());
        EXPECT_NE(log.find(fault.log), std::string::npos) << log.substr(log.size() - 2000);
        // The MJPEG camera serves one client and ends with it.
        if (camera && !tilepeers::TcpListening(camera->Port()))
            ASSERT_TRUE(camera->Restart());
        EXPECT_TRUE(PumpUntil(
            [&] {
                return State() == TileState::Live && panel->CurrentStream() &&
                       panel->CurrentStream()->ProcessId() != pid;
            },
            15000))
            << "the tile did not come back: " << TileStateName(State());
        EXPECT_EQ(neighbour->Tile().State(), TileState::Live) << "the neighbour was hit";
        EXPECT_GT(Frames(*neighbour), neighbourFrames) << "the neighbour stood still";
        EXPECT_NE(::kill(pid, 0), 0) << "the old host is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, HostFaultTest, ::testing::ValuesIn(kFaultRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what the console keeps of its hosts -------------------------------------------

size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds))
            count += entry->d_name[0] != '.';
        ::closedir(fds);
    }
    return count - 1; // the listing's own
}

size_t Threads()
{
    size_t count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// What the program's heap holds (with AddressSanitizer its own count: the
// quarantine of freed blocks is no memory of the program's).
size_t HeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The processes the console started and those they started in turn (the
// hosts the host template forked), the template itself left out.
size_t HostProcesses()
{
    const std::string self = std::to_string(::getpid());
    const std::string hostTemplate = std::to_string(host::ProgramHostPool().TemplateProcessId());
    std::vector<std::string> all{self};
    size_t count = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        std::ifstream children("/proc/" + all[i] + "/task/" + all[i] + "/children");
        for (std::string pid; children >> pid;) {
            all.push_back(pid);
            count += pid != hostTemplate;
        }
    }
    return count;
}

class HostCycleTest : public TileFixture {
  protected:
    void PrepareWorkingDir() override { ProvideClips(); }
};

// 1,000 plays, stops and crashes across the 16 panels of the largest
// layout: afterwards the console holds as many threads and descriptors as
// before, its heap is back where it was, and no host is left.
TEST_F(HostCycleTest, AThousandPlaysStopsAndCrashesLeaveNothingInTheConsole)
{
    for (int row = 0; row < 4; ++row)
        (*g_sourceTable)[10 + row] = SourceEntry{
            1, kFileRoad, 0, WorkFile(row % 2 ? "clips/solid-blue.mp4" : "clips/solid-red.mp4")};
    SelectChoice("ID_SETUP_LAYOUT", 6); // sixteen panels
    ASSERT_EQ(g_panels.size(), 16u);
    std::vector<IPPanel*> tiles(g_panels.begin(), g_panels.end());
    // Warm up: every kind of object the cycles make exists once.
    for (IPPanel* tile : tiles)
        tile->Play(10);
    ASSERT_TRUE(PumpUntil([&] { return tiles.back()->Tile().State() == TileState::Live; }, 15000));
    for (IPPanel* tile : tiles)
        tile->Stop(true);
    ASSERT_TRUE(PumpUntil([] { return host::ProgramRetiredHosts().Count() == 0; }, 10000));
    Pump();
    const size_t fds = OpenDescriptors(), threads = Threads(), heap = HeapBytes();

    int crashed = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        IPPanel* tile = tiles[static_cast<size_t>(cycle) % tiles.size()];
        tile->Play(10 + cycle % 4);
        if (cycle % 5 == 0) {
            // Some play long enough to crash; the others stop at once.
            PumpUntil([&] { return tile->CurrentStream() && tile->CurrentStream()->ProcessId(); },
                      2000);
            if (tile->CurrentStream() && tile->CurrentStream()->ProcessId() > 0) {
                ::kill(tile->CurrentStream()->ProcessId(), SIGSEGV);
                ++crashed;
            }
        }
        if (cycle % 3 != 0)
            tile->Stop(cycle % 2 == 0);
        Pump();
    }
    for (IPPanel* tile : tiles)
        tile->Stop(false);
    ASSERT_TRUE(PumpUntil([] { return host::ProgramRetiredHosts().Count() == 0; }, 20000))
        << host::ProgramRetiredHosts().Count() << " hosts not reaped";
    PumpUntil([&] { return HostProcesses() <= 1; }, 5000);
    EXPECT_GT(crashed, 100);
    EXPECT_EQ(host::LiveProcessStreams(), 0);
    EXPECT_LE(HostProcesses(), 1u) << "hosts left besides the spare";
    EXPECT_EQ(OpenDescriptors(), fds);
    EXPECT_EQ(Threads(), threads);
    // Strings of the log and the tile's history come and go; a stream's
    // worth of anything (a graph, a thread's stack) would be far more.
    EXPECT_LT(HeapBytes(), heap + 512 * 1024) << "heap " << heap << " -> " << HeapBytes();
}

// A camera that wants a login: its password goes to its host in the start
// record only, never where other processes of the machine could read it.
TEST_F(HostCycleTest, APasswordIsOnNoCommandLineAndInNoEnvironment)
{
    const std::string password = "Pw-hidden-9x";
    Camera camera(Road::Rtsp);
    ASSERT_TRUE(camera.Running()) << camera.Failure();
    (*g_sourceTable)[kCamera] =
        SourceEntry{1, kRtspDevice, 0, "admin:" + password + "@" + HostPort(camera.Port())};
    panel->Play(kCamera);
    ASSERT_TRUE(PumpUntil(
        [&] { return panel->CurrentStream() && panel->CurrentStream()->ProcessId(); }, 10000));
    const int host = panel->CurrentStream()->ProcessId();
    for (const int pid : {host, static_cast<int>(::getpid())}) {
        for (const char* what : {"cmdline", "environ"}) {
            const std::string text =
                pxwtest::ReadWholeFile("/proc/" + std::to_string(pid) + "/" + what);
            EXPECT_FALSE(text.empty()) << pid << " " << what;
            EXPECT_EQ(text.find(password), std::string::npos) << pid << " " << what;
        }
    }
}

} // namespace
