// What playing every stream in a host process of its own costs, next to
// playing it on a worker thread of the program, in one run: sixteen wall
// windows of 480x300 play a 640x360 H.264 clip (looping), first in the
// program's own process, then in hosts, in rounds taken in turn so that a
// machine that changes speed weighs on both alike. Per round: CPU seconds
// per second of the program and its hosts (and of the X server, apart),
// pictures per tile per second, resident memory of the program and of its
// hosts (proportional: the libraries they share counted once), and what
// Clear costs the event loop per tile. Runs the whole application
// in-process under the X server of $DISPLAY (one 1920x1200 monitor):
//   scripts/bench-stream-hosts [BUILD_DIR [ROUNDS]]
// $PXW_SOURCE_DIR names the source tree.

#include "BenchApplication.h"

#include <wx/choice.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "playback/host/ParkedHosts.h"
#include "playback/host/RetiredHosts.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/panel/PanelMediaFactory.wx.h"
#include "tests/gui/ChoicePick.h"
#include "support/ProcessCpu.h"
#include "workspace/IPFrame.wx.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kLayout4x4 = 6;
constexpr int kTiles = 16;
constexpr seconds kWarmUp{3};
constexpr seconds kWindow{8};

// Minor page faults and context switches of this process and its running
// descendants, so far.
struct Activity {
    double faults = 0, switches = 0;
};

Activity ActivityOf(long pid)
{
    Activity a;
    const std::string base = "/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self"));
    std::ifstream stat(base + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 10 && fields >> field; ++i)
            if (i == 10)
                a.faults = std::atof(field.c_str());
    }
    // Every thread's switches (a process's own status counts its main
    // thread's only).
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(base + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                a.switches += std::atof(line.c_str() + line.find(':') + 1);
    }
    return a;
}

Activity FamilyActivity()
{
    Activity total = ActivityOf(0);
    for (long pid : pxwtest::DescendantProcesses()) {
        const Activity a = ActivityOf(pid);
        total.faults += a.faults;
        total.switches += a.switches;
    }
    return total;
}

struct Round {
    double faultsPerSecond = 0, switchesPerSecond = 0;
    double cpu = 0, programCpu = 0, xCpu = 0, rate = 0, minRate = 0;
    double consoleMb = 0, hostsPssMb = 0, hostsRssMb = 0;
    double clearMsPerTile = 0;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A field of /proc/PID/status or smaps_rollup in kB, as MB.
double ProcMb(long pid, const char* file, const char* field)
{
    std::ifstream in("/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self")) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

std::vector<IPPanel*> WallPanels()
{
    std::vector<IPPanel*> panels;
    for (IPFrame* frame : g_frames)
        if (frame->m_panel)
            panels.push_back(frame->m_panel);
    return panels;
}

uint64_t Shown(IPPanel* panel)
{
    const std::shared_ptr<media::StreamHealth> health = panel->CurrentHealth();
    return health ? health->Frames() : 0;
}

void Settle()
{
    RunLoop(seconds(10), [] {
        return host::ProgramRetiredHosts().Count() == 0 && host::ProgramParkedHosts().Count() == 0;
    });
    RunLoop(milliseconds(500));
}

Round MeasureRound(bool inProcess)
{
    SetStreamsInProcess(inProcess);
    if (auto* layout = dynamic_cast<wxChoice*>(FindMainWindowControl("ID_SETUP_LAYOUT")))
        PickChoiceEntry(*layout, kLayout4x4);
    int n = 0;
    for (IPPanel* panel : g_panels)
        panel->m_sourceIndex = n++ % kTiles;
    Click("ID_SETUP_ADD");
    const std::vector<IPPanel*> tiles = WallPanels();
    RunLoop(kWarmUp);

    std::vector<uint64_t> before;
    for (IPPanel* tile : tiles)
        before.push_back(Shown(tile));
    const long xServer = pxwtest::XServerPid();
    const double cpu0 = pxwtest::FamilyCpuSeconds();
    const double self0 = pxwtest::SelfCpuSeconds();
    const Activity activity0 = FamilyActivity();
    const double x0 = pxwtest::ProcessCpuSeconds(xServer);
    const auto start = Clock::now();
    RunLoop(kWindow);
    const double elapsed = Seconds(Clock::now() - start);
    Round round;
    round.cpu = (pxwtest::FamilyCpuSeconds() - cpu0) / elapsed;
    round.programCpu = (pxwtest::SelfCpuSeconds() - self0) / elapsed;
    const Activity activity1 = FamilyActivity();
    round.faultsPerSecond = (activity1.faults - activity0.faults) / elapsed;
    round.switchesPerSecond = (activity1.switches - activity0.switches) / elapsed;
    round.xCpu = (pxwtest::ProcessCpuSeconds(xServer) - x0) / elapsed;
    std::vector<double> rates;
    for (size_t i = 0; i < tiles.size(); ++i)
        rates.push_back(double(Shown(tiles[i]) - before[i]) / elapsed);
    round.rate =
        rates.empty() ? 0 : std::accumulate(rates.begin(), rates.end(), 0.0) / rates.size();
    round.minRate = rates.empty() ? 0 : *std::min_element(rates.begin(), rates.end());
    round.consoleMb = ProcMb(0, "status", "VmRSS:");
    for (long pid : pxwtest::DescendantProcesses()) {
        round.hostsPssMb += ProcMb(pid, "smaps_rollup", "Pss:");
        round.hostsRssMb += ProcMb(pid, "status", "VmRSS:");
    }

    // What Clear costs the event loop: the call itself, on this thread.
    const auto cleared = Clock::now();
    Click("ID_SETUP_CLEAR");
    round.clearMsPerTile =
        std::chrono::duration<double, std::milli>(Clock::now() - cleared).count() / kTiles;
    Settle();
    return round;
}

void Print(const char* mode, const Round& r)
{
    std::printf("   %-12s %5.3f CPU s/s (the program's own %5.3f; X server %5.3f), %5.1f "
                "pictures/tile/s (min %4.1f), program %4.0f MB + hosts %4.0f MB (resident %4.0f), "
                "Clear %.2f ms/tile\n",
                mode, r.cpu, r.programCpu, r.xCpu, r.rate, r.minRate, r.consoleMb, r.hostsPssMb,
                r.hostsRssMb, r.clearMsPerTile);
    std::printf("   %-12s %.0f page faults/s, %.0f context switches/s\n", "", r.faultsPerSecond,
                r.switchesPerSecond);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    pxwtest::TempDir temp;
    if (!StartBenchApplication("bench_stream_hosts", temp,
                               "StartupMode=0\nPXWMode=0\nLayout=0\nWidth=1920\nHeight=1200\n"))
        return 2;
    const std::string clip = temp.path() + "/clip-640x360.mp4";
    const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                             "testsrc2=size=640x360:rate=25:duration=20 -c:v libx264 -preset "
                             "veryfast -pix_fmt yuv420p -g 25 -an '" +
                             clip + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_stream_hosts: ffmpeg could not make the clip\n");
        return 2;
    }
    for (int i = 0; i < kTiles; ++i)
        (*g_sourceTable)[i] = SourceEntry{1, SourceTypeLocalFile, 0, clip};
    // The wall's windows are all seen: the main window is not over them.
    g_appFrame->Iconize(true);
    RunLoop(milliseconds(1000));

    std::printf("bench_stream_hosts: %ld cores; %d wall windows of 480x300, a 640x360 clip; %d "
                "rounds of %lld s\n",
                sysconf(_SC_NPROCESSORS_ONLN), kTiles, rounds,
                static_cast<long long>(kWindow.count()));
    // $PXW_BENCH_MODE "process" or "hosts" measures one of the two alone
    // (to profile it); both by default.
    const char* only = std::getenv("PXW_BENCH_MODE");
    const bool both = !only || !*only;
    std::vector<Round> here, hosted;
    for (int i = 0; i < rounds; ++i) {
        if (both || std::strcmp(only, "process") == 0) {
            here.push_back(MeasureRound(true));
            Print("in process", here.back());
        }
        if (both || std::strcmp(only, "hosts") == 0) {
            hosted.push_back(MeasureRound(false));
            Print("in hosts", hosted.back());
        }
    }
    if (!both) {
        StopBenchApplication();
        return 0;
    }
    const auto mean = [](const std::vector<Round>& all, double Round::*field) {
        double sum = 0;
        for (const Round& r : all)
            sum += r.*field;
        return sum / double(all.size());
    };
    std::printf("mean of %d rounds: in hosts %.3f CPU s/s, in process %.3f: %.2f x  -- target "
                "1.05 x\n",
                rounds, mean(hosted, &Round::cpu), mean(here, &Round::cpu),
                mean(hosted, &Round::cpu) / mean(here, &Round::cpu));
    std::printf("                  Clear in hosts %.2f ms per tile, in process %.2f  -- target "
                "5 ms\n",
                mean(hosted, &Round::clearMsPerTile), mean(here, &Round::clearMsPerTile));
    std::printf("                  memory in hosts: program %.0f MB + hosts %.0f MB; in process "
                "%.0f MB\n",
                mean(hosted, &Round::consoleMb), mean(hosted, &Round::hostsPssMb),
                mean(here, &Round::consoleMb));
    std::fflush(stdout);
    StopBenchApplication();
    return 0;
}
