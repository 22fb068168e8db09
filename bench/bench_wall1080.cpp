// A wall of sixteen 1080p cameras on this machine. The whole application
// runs in-process under the X server of $DISPLAY (with a window manager, for
// maximising), through the real GStreamer backend, playing sixteen cameras
// of the clip server (scripts/peers/rtsp-clip-server.c): each a 1920x1080
// main stream and a 640x360 sub-stream, H.264 at 25 fps, configured as a
// device type whose protocol entry has a main and a sub-stream template.
// Sections, in the order they run, each printed next to its reference from
// the same run:
//   floor     the decode floor: CPU of `filesrc ! qtdemux ! h264parse !
//             avdec_h264 max-threads=1 ! fakesink sync=true` (one thread, no
//             queue, synced) for sixteen sub clips and for one main clip, and
//             of sixteen bare RTSP decodes of the sub-streams (rtspsrc !
//             depay ! parse ! decoder ! fakesink, no program around them)
//   substream 16 wall windows of 480x300 (4x4 on 1920x1200) with the
//             sub-stream as each camera's only stream: what the wall costs
//             once small tiles choose the sub-stream, without any switching
//             (and a check of the figures on a wall that keeps up), in
//             three rounds: after each the floor and the bare decodes are
//             measured again, each round's ratios are to the mean of the
//             references before and after it, and the section's to the sum
//             over the rounds (a shared machine's load drifts, and one
//             eight-second window of either reference is off by up to a
//             tenth)
//   clips     the same wall playing the sub clip from the file (a local
//             video file source per tile), in three rounds between
//             measurements of the floor: what the program adds to the
//             floor's own work, with no network between; the floor's
//             target is this wall's (the sub-stream wall also pays for
//             receiving RTSP, which the floor does not)
//   single    one camera's main stream in one 1920x1200 tile
//   wall      16 wall windows of 480x300 of cameras with a main and a
//             sub-stream template: process CPU, pictures per tile per
//             second, lag; ratio to the bare decodes and to the floor
//             (both measured again just before the wall starts)
//   maximise  one wall window maximised, then a 1x1 layout: time to the
//             first picture of the main stream
//   covered   a 4x4 wall of sub-streams fully covered by the main window vs
//             in view (the main window is 900x750, so this wall is 880x720)
//   main      the 16 cameras without sub-stream templates: after a minute,
//             every tile's lag, pictures per tile, the longest event-loop gap
//   scale     only when asked for, and on a display of 3840x2400: the largest
//             wall, four monitors of 1920x1200 (2 x 2) of 4x4 wall windows
//             each, 64 cameras, sent from a 4x4 workspace whose panels play
//             the last monitor's cameras (hidden with the main window
//             minimised); with the sub-streams as each camera's only stream
//             (scale-sub), then with main streams only (scale-main): the CPU
//             of the program, of the display and of the clip server, the
//             share of the cores used (by them, and by anything on the cores
//             this benchmark is held to), pictures per tile, lag, the longest
//             event-loop gap, resident memory, the tiles' shedding levels
// Before each section the graphs of the one before are waited for until
// they are gone (up to 40 s), so no section pays for the one before.
//   xvfb-run ... bench/bench_wall1080 [SECTION...]   (default: all but scale)
// Usually run through scripts/bench-wall1080, which makes the clips and
// starts the display. $PXW_BENCH_CLIPS: the clips (wall-main-1920x1080.mp4,
// .h264, wall-sub-640x360.mp4, .h264); $PXW_RTSP_CLIP_SERVER: the server;
// $PXW_SOURCE_DIR: the source tree; $PXW_BENCH_PHASES: the clip server's
// phases (default 1: every camera sends its key frame at the same moment; N:
// the cameras' key frames spread over N moments of the second).
//
// Pictures and lag come from bench/WallTrace.h (probes on every video sink,
// see there); "shown" is the program's own count (StreamHealth), the
// pictures that reached the renderer's sink.

#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/wx.h>

#include <gst/gst.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchApplication.h"
#include "WallTrace.h"
#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/panel/PanelMediaFactory.wx.h"
#include "playback/host/ParkedHosts.h"
#include "playback/host/RetiredHosts.h"
#include "sources/SourceTable.h"
#include "support/ChildProcess.h"
#include "support/ProcessCpu.h"
#include "support/TempDir.h"
#include "tests/gui/ChoicePick.h"
#include "tests/gui/LoopGapMeter.h"
#include "wall/MonitorArrangement.h"
#include "workspace/FloatDock.wx.h"
#include "workspace/IPFrame.wx.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kCameras = 16;
// The largest wall: four monitors of 1920x1200 in two columns and two rows,
// a 4x4 layout on each, one camera per wall window.
constexpr int kScaleMonitors = 4;
constexpr int kScaleCameras = kScaleMonitors * 16;
constexpr int kScaleScreenWidth = 3840, kScaleScreenHeight = 2400;
constexpr int kScreenWidth = 1920, kScreenHeight = 1200;
// The device type of the cameras: "Ostrel Tarvik (encoder)", protocol code
// 4, whose template takes the channel (the camera's number).
constexpr int32_t kCameraType = 7;
constexpr uint32_t kCameraProtocol = 4;
constexpr int kLayoutSingle = 0, kLayout4x4 = 6; // entries of the layout choice
constexpr double kRate = 25.0;
// Walls measured between references, in the substream and clips sections.
constexpr int kRounds = 3;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string Env(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string BesideTests(const char* program)
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string self = length > 0 ? std::string(exe, size_t(length)) : "./x";
    return self.substr(0, self.rfind('/')) + "/../tests/" + program;
}

struct Figures {
    double floorSub16 = 0, floorMain1 = 0, bareSub16 = 0;
    double floorSub16Rate = 0, floorMain1Rate = 0, bareSub16Rate = 0;
};

// CPU seconds per second of this process and pictures per second of each
// pipeline, for `descriptions` all playing at once (nothing else plays).
double PipelinesCpu(const std::vector<std::string>& descriptions, seconds warmUp, seconds window,
                    double* perPipelineRate)
{
    struct Run {
        GstElement* pipeline = nullptr;
        std::atomic<uint64_t> frames{0};
        Run() = default;
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        ~Run()
        {
            if (!pipeline)
                return;
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const std::string& description : descriptions) {
        auto run = std::make_unique<Run>();
        GError* error = nullptr;
        run->pipeline = gst_parse_launch(description.c_str(), &error);
        if (!run->pipeline || error) {
            std::fprintf(stderr, "bench_wall1080: %s: %s\n", description.c_str(),
                         error ? error->message : "?");
            if (error)
                g_error_free(error);
            return -1;
        }
        GstElement* out = gst_bin_get_by_name(GST_BIN(run->pipeline), "out");
        GstPad* pad = gst_element_get_static_pad(out, "sink");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer data) {
                static_cast<std::atomic<uint64_t>*>(data)->fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            &run->frames, nullptr);
        gst_object_unref(pad);
        gst_object_unref(out);
        runs.push_back(std::move(run));
    }
    for (auto& run : runs)
        gst_element_set_state(run->pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(warmUp);
    uint64_t frames0 = 0;
    for (auto& run : runs)
        frames0 += run->frames;
    const double cpu0 = pxwtest::SelfCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(window);
    const double wall = Seconds(Clock::now() - start);
    const double cpu = (pxwtest::SelfCpuSeconds() - cpu0) / wall;
    uint64_t frames1 = 0;
    for (auto& run : runs)
        frames1 += run->frames;
    *perPipelineRate = double(frames1 - frames0) / wall / double(runs.size());
    runs.clear();
    return cpu;
}

// The machine's load average over the last minute: other work on the
// machine weighs on every figure.
std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first.empty() ? "?" : first;
}

// ---- the application ---------------------------------------------------

wxChoice* Choice(const char* id)
{
    return dynamic_cast<wxChoice*>(FindMainWindowControl(id));
}

enum class Streams { MainAndSub, MainOnly, SubOnly };

void WriteProtocols(Streams streams)
{
    std::ofstream out("protocols.txt", std::ios::trunc);
    out << "# Cameras of the wall benchmark: the clip server's mounts.\n" << kCameraProtocol;
    switch (streams) {
    case Streams::MainAndSub:
        out << "  rtsp  554  rtsp://{ip}:{port}/cam{channel}/main  "
               "rtsp://{ip}:{port}/cam{channel}/sub\n";
        break;
    case Streams::MainOnly:
        out << "  rtsp  554  rtsp://{ip}:{port}/cam{channel}/main\n";
        break;
    case Streams::SubOnly:
        out << "  rtsp  554  rtsp://{ip}:{port}/cam{channel}/sub\n";
        break;
    }
}

void ConfigureCameras(int port, int cameras = kCameras)
{
    for (int i = 0; i < cameras; ++i) {
        SourceEntry& row = (*g_sourceTable)[i];
        row.used = 1;
        row.type = kCameraType;
        row.channel = i + 1;
        row.address = "127.0.0.1:" + std::to_string(port);
    }
}

// A wall of `layoutEntry` on monitor rectangle `area`: the workspace layout
// is chosen, workspace panel k gets camera k, and Add places one wall window
// per panel, each playing its panel's camera.
// Returns when Add was clicked, on the trace's clock.
// Clears the wall and waits until its graphs are gone, so that nothing
// measured next pays for them.
void ClearWall(bench::WallTrace& trace)
{
    Click("ID_SETUP_CLEAR");
    const auto cleared = Clock::now();
    RunLoop(milliseconds(40000), [&] {
        return trace.AliveSinks() == 0 && host::ProgramRetiredHosts().Count() == 0 &&
               host::ProgramParkedHosts().Count() == 0;
    });
    if (trace.AliveSinks() > 0 || Clock::now() - cleared > seconds(2))
        std::printf("    (after Clear, the wall's graphs took %.1f s to go; %zu sinks remain)\n",
                    Seconds(Clock::now() - cleared), trace.AliveSinks());
}

GstClockTime AddWall(bench::WallTrace& trace, int layoutEntry, const MonitorRect& area)
{
    // The graphs of the wall before are gone before the next one starts, so
    // no section pays for the one before.
    ClearWall(trace);
    if (wxChoice* layout = Choice("ID_SETUP_LAYOUT"))
        PickChoiceEntry(*layout, layoutEntry);
    int camera = 0;
    for (IPPanel* panel : g_panels)
        panel->m_sourceIndex = camera < kCameras ? camera++ : -1;
    g_monitorRects[0] = area;
    g_monitorCount = std::max(g_monitorCount, 1);
    if (wxChoice* monitor = Choice("ID_SETUP_MONITOR"))
        monitor->SetSelection(0);
    const GstClockTime added = bench::WallTrace::Now();
    Click("ID_SETUP_ADD");
    return added;
}

std::vector<IPPanel*> WallPanels()
{
    std::vector<IPPanel*> panels;
    for (IPFrame* frame : g_frames)
        if (frame->m_panel)
            panels.push_back(frame->m_panel);
    return panels;
}

bool AllLive()
{
    const auto panels = WallPanels();
    return !panels.empty() && std::all_of(panels.begin(), panels.end(), [](IPPanel* panel) {
        return panel->Tile().State() == TileState::Live;
    });
}

// The clip server's process, whose cost is listed apart.
long g_serverPid = -1;

uint64_t Shown(IPPanel* panel)
{
    const std::shared_ptr<media::StreamHealth> health = panel->CurrentHealth();
    return health ? health->Frames() : 0;
}

// The streams play in stream hosts ($PXW_BENCH_HOSTS=1), as the program
// plays them; else in this process, where the trace sees every sink.
bool g_hosts = false;

// CPU seconds of this process and of the stream hosts it started (the clip
// server, a child too, is counted apart).
double ProgramCpuSeconds()
{
    return pxwtest::FamilyCpuSeconds() - pxwtest::ProcessCpuSeconds(g_serverPid);
}

// The main window out of the way (minimised) or over the wall's corner.
void MainWindowAway()
{
    g_appFrame->Iconize(true);
    RunLoop(milliseconds(800));
}
void MainWindowOver()
{
    g_appFrame->Iconize(false);
    g_appFrame->Raise();
    RunLoop(milliseconds(800));
}

struct WallSample {
    double cpu = 0, xCpu = 0, serverCpu = 0, seconds = 0;
    std::vector<double> shownRate;                    // per wall window, program's count
    std::vector<int> cameras;                         // per wall window
    std::vector<std::string> states;                  // per wall window, at the end
    std::vector<double> healthLagMs; // per wall window in view, the program's count at the end
    std::string load;                                 // the machine's, at the end
    std::vector<bench::WallTrace::TileFigures> tiles; // per sink, from the trace
};


WallSample MeasureWall(bench::WallTrace& trace, seconds window)
{
    const long xPid = pxwtest::XServerPid();
    const double server0 = pxwtest::ProcessCpuSeconds(g_serverPid);
    const auto panels = WallPanels();
    std::vector<uint64_t> shown0;
    for (IPPanel* panel : panels)
        shown0.push_back(Shown(panel));
    trace.BeginWindow();
    const double cpu0 = ProgramCpuSeconds();
    const double x0 = xPid > 0 ? pxwtest::ProcessCpuSeconds(xPid) : 0;
    const auto start = Clock::now();
    RunLoop(window);
    WallSample sample;
    sample.seconds = Seconds(Clock::now() - start);
    sample.cpu = (ProgramCpuSeconds() - cpu0) / sample.seconds;
    sample.xCpu = xPid > 0 ? (pxwtest::ProcessCpuSeconds(xPid) - x0) / sample.seconds : -1;
    sample.serverCpu = (pxwtest::ProcessCpuSeconds(g_serverPid) - server0) / sample.seconds;
    sample.tiles = trace.EndWindow();
    const auto after = WallPanels();
    for (size_t i = 0; i < panels.size() && i < after.size(); ++i) {
        sample.shownRate.push_back(double(Shown(after[i]) - std::min(Shown(after[i]), shown0[i])) /
                                   sample.seconds);
        sample.cameras.push_back(after[i]->m_sourceIndex + 1);
        sample.states.push_back(TileStateName(after[i]->Tile().State()));
        if (const auto health = after[i]->CurrentHealth(); health && !after[i]->Hidden())
            sample.healthLagMs.push_back(double(health->Lag().count()));
    }
    sample.load = LoadAverage();
    return sample;
}

int CameraOf(const std::string& location)
{
    const size_t at = location.find("/cam");
    return at == std::string::npos ? -1 : std::atoi(location.c_str() + at + 4);
}

struct Spread {
    double min = 0, mean = 0, max = 0;
};
Spread SpreadOf(const std::vector<double>& values)
{
    if (values.empty())
        return {};
    Spread s{values[0], 0, values[0]};
    for (double v : values) {
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        s.mean += v;
    }
    s.mean /= double(values.size());
    return s;
}

void PrintTiles(const WallSample& sample)
{
    const Spread shown = SpreadOf(sample.shownRate);
    std::vector<double> rendered, lag, delay;
    std::map<std::string, int> sizes;
    int dark = 0;
    for (const auto& tile : sample.tiles) {
        rendered.push_back(double(tile.rendered) / sample.seconds);
        if (tile.maxLagMs < 0) {
            ++dark;
            continue;
        }
        lag.push_back(tile.maxLagMs);
        if (tile.maxDelayMs >= 0)
            delay.push_back(tile.maxDelayMs);
        ++sizes[std::to_string(tile.width) + "x" + std::to_string(tile.height)];
    }
    const Spread r = SpreadOf(rendered), l = SpreadOf(lag), d = SpreadOf(delay);
    std::string decoded;
    for (const auto& [size, count] : sizes)
        decoded += (decoded.empty() ? "" : ", ") + std::to_string(count) + " x " + size;
    std::printf("    pictures shown per tile per second (program's count): min %.1f  mean %.1f  "
                "max %.1f  -- reference %.0f\n",
                shown.min, shown.mean, shown.max, kRate);
    std::printf("    pictures rendered per tile per second (sink):        min %.1f  mean %.1f  "
                "max %.1f  (%zu sinks; decoded %s)\n",
                r.min, r.mean, r.max, sample.tiles.size(), decoded.c_str());
    std::printf("    lag behind real time per tile, largest in the window: min %.0f  mean %.0f  "
                "max %.0f ms  -- reference 1000 ms\n",
                l.min, l.mean, l.max);
    std::printf("    delay of a picture, capture to screen, largest per tile: min %.0f  mean %.0f  "
                "max %.0f ms  -- reference 1000 ms\n",
                d.min, d.mean, d.max);
    if (dark > 0)
        std::printf("    %d of %zu sinks never showed a picture (their lag is unbounded)\n", dark,
                    sample.tiles.size());
}

int CameraOf(const std::string& location);

// One line per wall window: the program's state and count, and what its
// camera's sinks rendered (a tile whose graph was never built has none).
void PrintTileTable(const WallSample& sample)
{
    struct Seen {
        double rendered = 0, lagMs = -1, delayMs = -1;
        int width = 0, height = 0, sinks = 0;
    };
    std::map<int, Seen> byCamera;
    for (const auto& tile : sample.tiles) {
        Seen& seen = byCamera[CameraOf(tile.location)];
        ++seen.sinks;
        seen.rendered += double(tile.rendered) / sample.seconds;
        if (tile.maxLagMs >= 0) {
            seen.lagMs = std::max(seen.lagMs, tile.maxLagMs);
            seen.delayMs = std::max(seen.delayMs, tile.maxDelayMs);
            seen.width = tile.width;
            seen.height = tile.height;
        }
    }
    for (size_t i = 0; i < sample.cameras.size(); ++i) {
        const Seen& seen = byCamera[sample.cameras[i]];
        char lag[32] = "no picture";
        if (seen.lagMs >= 0)
            std::snprintf(lag, sizeof(lag), "%.0f ms", seen.lagMs);
        char delay[32] = "-";
        if (seen.delayMs >= 0)
            std::snprintf(delay, sizeof(delay), "%.0f ms", seen.delayMs);
        std::printf("      camera %2d  %-10s shown %5.1f/s  rendered %5.1f/s  lag %-10s  "
                    "delay %-8s  decoded %dx%d  (%d sink%s)\n",
                    sample.cameras[i], sample.states[i].c_str(), sample.shownRate[i], seen.rendered,
                    lag, delay, seen.width, seen.height, seen.sinks, seen.sinks == 1 ? "" : "s");
    }
}

void PrintCpu(const char* what, const WallSample& sample)
{
    std::printf("    %s: program %.3f CPU s/s (apart: X server %.3f, clip server %.3f; load "
                "average %s)\n",
                what, sample.cpu, sample.xCpu, sample.serverCpu, sample.load.c_str());
}

double WaitForMain(bench::WallTrace& trace, GstClockTime since, const std::string& camera,
                   milliseconds limit, int* before)
{
    GstClockTime first = GST_CLOCK_TIME_NONE;
    RunLoop(limit, [&] {
        first = trace.FirstPictureSince(since, camera, 1920);
        return first != GST_CLOCK_TIME_NONE;
    });
    first = trace.FirstPictureSince(since, camera, 1920, before);
    return first == GST_CLOCK_TIME_NONE ? -1 : double(first - since) / 1e6;
}

// ---- the largest wall ----------------------------------------------------

// Busy and whole time, in seconds, of the cores this process may run on,
// from /proc/stat: what every process on them used, this benchmark's or not.
struct CoreTimes {
    double busy = 0, all = 0;
    int cores = 0;
};
CoreTimes AllowedCoreTimes()
{
    CoreTimes times;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return times;
    std::ifstream in("/proc/stat");
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (std::string line; std::getline(in, line);) {
        // "cpuN user nice system idle iowait irq softirq steal ..."; the
        // first line, "cpu", sums them all.
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || !std::isdigit(line[3]))
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        double t[8] = {};
        fields >> cpu;
        for (double& value : t)
            fields >> value;
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
            continue;
        const double busy = t[0] + t[1] + t[2] + t[5] + t[6] + t[7];
        times.busy += busy / tick;
        times.all += (busy + t[3] + t[4]) / tick;
        ++times.cores;
    }
    return times;
}

// CPU seconds of this process's threads so far, by name with its digits
// left out (a wall runs one thread of a kind per tile).
std::map<std::string, double> ThreadCpuByName()
{
    std::map<std::string, double> byName;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(entry.path() / "stat");
        std::string text;
        std::getline(in, text);
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::string name;
        for (char c : text.substr(open + 1, close - open - 1))
            if (!std::isdigit(static_cast<unsigned char>(c)))
                name += c;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) // utime, stime
                ticks += std::atof(field.c_str());
        byName[name] += ticks / tick;
    }
    return byName;
}

void PrintThreadCpu(const std::map<std::string, double>& before,
                    const std::map<std::string, double>& after, double seconds)
{
    std::vector<std::pair<double, std::string>> used;
    for (const auto& [name, cpu] : after) {
        const auto was = before.find(name);
        const double spent = (cpu - (was == before.end() ? 0 : was->second)) / seconds;
        if (spent >= 0.005)
            used.push_back({spent, name});
    }
    std::sort(used.rbegin(), used.rend());
    std::printf("    CPU s/s by thread (names without digits):");
    for (const auto& [spent, name] : used)
        std::printf(" %s %.3f,", name.c_str(), spent);
    std::printf("\n");
}

// This process's resident memory, in MB.
// A field of a process's status or smaps_rollup, in MB.
double ProcMb(const std::string& pid, const char* file, const char* field)
{
    std::ifstream in("/proc/" + pid + "/" + file);
    const size_t length = std::strlen(field);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, length, field) == 0)
            return std::atof(line.c_str() + length) / 1024;
    return 0;
}

double ResidentMb()
{
    return ProcMb("self", "status", "VmRSS:");
}

// The stream hosts' memory, proportional (the libraries they share counted
// once), and resident as each counts its own.
double HostsPssMb(double* residentMb = nullptr)
{
    double pss = 0, rss = 0;
    for (long pid : pxwtest::DescendantProcesses()) {
        if (pid == g_serverPid)
            continue;
        pss += ProcMb(std::to_string(pid), "smaps_rollup", "Pss:");
        rss += ProcMb(std::to_string(pid), "status", "VmRSS:");
    }
    if (residentMb)
        *residentMb = rss;
    return pss;
}

// The largest wall: for each of the four monitors, the workspace's 4x4
// panels get the monitor's sixteen cameras and Add sends them there; then
// the workspace panels play the cameras they hold, as after the operator
// dropped them, while the main window stays minimised (so they are hidden
// and the wall is in view). Returns false when the program does not offer
// the four monitors.
bool AddLargestWall(bench::WallTrace& trace)
{
    ClearWall(trace);
    wxChoice* monitor = Choice("ID_SETUP_MONITOR");
    if (!monitor || monitor->GetCount() < unsigned(kScaleMonitors))
        return false;
    // The other sections place their walls on monitor 0 by hand.
    for (int m = 0; m < kScaleMonitors; ++m)
        g_monitorRects[m] = ArrangementMonitorRect(Arrangement2x2, m, 1920, 1200);
    if (wxChoice* layout = Choice("ID_SETUP_LAYOUT"))
        PickChoiceEntry(*layout, kLayout4x4);
    for (int m = 0; m < kScaleMonitors; ++m) {
        int camera = 16 * m;
        for (IPPanel* panel : g_panels)
            panel->m_sourceIndex = camera++;
        monitor->SetSelection(m);
        Click("ID_SETUP_ADD");
    }
    for (IPPanel* panel : g_panels)
        panel->Play(panel->m_sourceIndex);
    return true;
}

// Counts the hidden tiles and the wall windows' shedding levels.
void PrintTileLevels()
{
    int hidden = 0, tiles = 0;
    std::map<media::ShedLevel, int> levels;
    const auto look = [&](IPPanel* panel) {
        ++tiles;
        hidden += panel->Hidden() ? 1 : 0;
        if (const auto health = panel->CurrentHealth(); health && !panel->Hidden())
            ++levels[health->Shedding()];
    };
    for (IPPanel* panel : g_panels)
        look(panel);
    for (IPPanel* panel : WallPanels())
        look(panel);
    std::printf("    %d tiles, %d of them hidden; shedding of the tiles in view:", tiles, hidden);
    for (const auto& [level, count] : levels)
        std::printf(" %d at '%s'", count, media::ShedLevelName(level));
    std::printf("\n");
}

// The figures of the largest wall: the sinks that rendered nothing in the
// window are the hidden tiles' (their number is printed beside the hidden
// tiles'), and their lag is left out.
void PrintLargestWall(const WallSample& sample, const CoreTimes& cores, double gapMs,
                      double gapEndedS, double windowGapMs)
{
    const double ours = sample.cpu + std::max(0.0, sample.xCpu) + sample.serverCpu;
    std::printf("    CPU s/s: program %.3f, X server %.3f, clip server %.3f; together %.3f = %.0f "
                "%% of %d cores -- reference 100 %%, target >= 90 %% under overload\n",
                sample.cpu, sample.xCpu, sample.serverCpu, ours,
                cores.cores > 0 ? 100 * ours / cores.cores : 0, cores.cores);
    std::printf("    the cores busy %.0f %% of the time, with everything on them (load average "
                "%s)\n",
                cores.all > 0 ? 100 * cores.busy / cores.all : 0, sample.load.c_str());
    const Spread shown = SpreadOf(sample.shownRate);
    std::vector<double> rendered, lag, delay;
    int dark = 0;
    for (const auto& tile : sample.tiles) {
        if (tile.rendered == 0 || tile.maxLagMs < 0) {
            ++dark;
            continue;
        }
        rendered.push_back(double(tile.rendered) / sample.seconds);
        lag.push_back(tile.maxLagMs);
        if (tile.maxDelayMs >= 0)
            delay.push_back(tile.maxDelayMs);
    }
    const Spread r = SpreadOf(rendered), l = SpreadOf(lag), d = SpreadOf(delay);
    std::printf("    pictures shown per wall window per second (program's count): min %.1f  mean "
                "%.1f  max %.1f  (%zu windows) -- reference %.0f\n",
                shown.min, shown.mean, shown.max, sample.shownRate.size(), kRate);
    std::printf("    pictures rendered per sink per second: min %.1f  mean %.1f  max %.1f  (%zu "
                "sinks rendered, %d rendered nothing)\n",
                r.min, r.mean, r.max, rendered.size(), dark);
    std::printf("    lag behind real time, largest in the window: min %.0f  mean %.0f  max %.0f "
                "ms -- reference 1000 ms\n",
                l.min, l.mean, l.max);
    std::printf("    delay of a picture, capture to screen, largest: min %.0f  mean %.0f  max "
                "%.0f ms -- reference 1000 ms\n",
                d.min, d.mean, d.max);
    std::vector<double> sorted = sample.shownRate;
    std::sort(sorted.begin(), sorted.end());
    std::string rates;
    for (double rate : sorted) {
        char text[16];
        std::snprintf(text, sizeof(text), " %.1f", rate);
        rates += text;
    }
    std::printf("    shown per wall window, sorted:%s\n", rates.c_str());
    std::printf("    longest event-loop gap: %.0f ms since Add (ended %.1f s after it), %.0f ms in "
                "the window -- reference 100 ms\n",
                gapMs, gapEndedS, windowGapMs);
    double hostsResident = 0;
    const double hostsPss = HostsPssMb(&hostsResident);
    std::printf("    resident memory %.0f MB; stream hosts %.0f MB (proportional; %.0f MB resident "
                "as each counts its own); together %.0f MB\n",
                ResidentMb(), hostsPss, hostsResident, ResidentMb() + hostsPss);
    if (!sample.healthLagMs.empty()) {
        const Spread lag = SpreadOf(sample.healthLagMs);
        std::printf("    lag by the program's count, wall windows in view: min %.0f  mean %.0f  "
                    "max %.0f ms\n",
                    lag.min, lag.mean, lag.max);
    }
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    bench::WallTrace& trace = bench::WallTrace::Install();
    g_hosts = Env("PXW_BENCH_HOSTS", "") == "1";
    std::set<std::string> sections;
    for (int i = 1; i < argc; ++i)
        sections.insert(argv[i]);
    const auto wanted = [&](const char* name) { return sections.empty() || sections.count(name); };
    // The largest wall only when asked for: it needs a display of its own size.
    const bool scaleSub = sections.count("scale") || sections.count("scale-sub");
    const bool scaleMain = sections.count("scale") || sections.count("scale-main");
    const int cameras = scaleSub || scaleMain ? kScaleCameras : kCameras;

    const std::string clips = Env("PXW_BENCH_CLIPS", ".");
    const std::string mainMp4 = clips + "/wall-main-1920x1080.mp4";
    const std::string subMp4 = clips + "/wall-sub-640x360.mp4";
    for (const std::string& clip :
         {mainMp4, subMp4, clips + "/wall-main-1920x1080.h264", clips + "/wall-sub-640x360.h264"})
        if (access(clip.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_wall1080: no clip %s (scripts/make-bench-clips)\n",
                         clip.c_str());
            return 2;
        }

    const std::string serverPath = Env("PXW_RTSP_CLIP_SERVER", BesideTests("pxw_rtsp_clip_server"));
    const std::string phases = Env("PXW_BENCH_PHASES", "1");
    pxwtest::Peer server({serverPath, "--cameras", std::to_string(cameras), "--phases", phases,
                          "--main", clips + "/wall-main-1920x1080.h264", "--sub",
                          clips + "/wall-sub-640x360.h264"},
                         true);
    int port = 0;
    if (std::sscanf(server.ReadLine(seconds(10)).c_str(), "PORT %d", &port) != 1) {
        std::fprintf(stderr, "bench_wall1080: the clip server did not start (%s)\n",
                     serverPath.c_str());
        return 2;
    }
    g_serverPid = server.Pid();
    std::printf("bench_wall1080: GStreamer %s, %ld cores; %d cameras on 127.0.0.1:%d, each "
                "1920x1080 main + 640x360 sub, H.264 at 25 fps, key frame every second, sent "
                "in %s phase(s) of the second\n",
                gst_version_string(), sysconf(_SC_NPROCESSORS_ONLN), cameras, port, phases.c_str());
    std::fflush(stdout);

    Figures f;
    const auto floorOf = [](const std::string& clip) {
        return "filesrc location=\"" + clip +
               "\" ! qtdemux ! h264parse ! avdec_h264 max-threads=1 ! fakesink sync=true name=out";
    };
    const auto bareOf = [&](int camera) {
        return "rtspsrc location=rtsp://127.0.0.1:" + std::to_string(port) + "/cam" +
               std::to_string(camera) +
               "/sub protocols=tcp latency=200 ! rtph264depay ! h264parse ! avdec_h264 "
               "max-threads=1 ! fakesink sync=true name=out";
    };
    std::vector<std::string> bare;
    for (int camera = 1; camera <= kCameras; ++camera)
        bare.push_back(bareOf(camera));
    // The references: measured first, with nothing else playing, and needed
    // by the ratios of the later sections.
    {
        std::printf("\n== decode floor (demuxer ! parser ! decoder, one thread, no queue, synced; "
                    "CPU s/s of this process)\n");
        std::fflush(stdout);
        f.floorSub16 = PipelinesCpu(std::vector<std::string>(16, floorOf(subMp4)), seconds(2),
                                    seconds(8), &f.floorSub16Rate);
        f.floorMain1 = PipelinesCpu({floorOf(mainMp4)}, seconds(2), seconds(8), &f.floorMain1Rate);
        f.bareSub16 = PipelinesCpu(bare, seconds(4), seconds(8), &f.bareSub16Rate);
        std::printf("    16 x sub clip 640x360:   %.3f  (%.4f a stream; %.1f pictures/s each; load "
                    "average %s)\n",
                    f.floorSub16, f.floorSub16 / 16, f.floorSub16Rate, LoadAverage().c_str());
        std::printf("     1 x main clip 1920x1080: %.3f  (%.1f pictures/s); 16 x that = %.3f "
                    "(more than this machine has; computed); main / sub = %.1f\n",
                    f.floorMain1, f.floorMain1Rate, 16 * f.floorMain1,
                    f.floorSub16 > 0 ? 16 * f.floorMain1 / f.floorSub16 : 0);
        std::printf("    16 bare RTSP decodes of the sub-streams (rtspsrc ! depay ! parse ! "
                    "decoder ! fakesink): %.3f  (%.1f pictures/s each)\n",
                    f.bareSub16, f.bareSub16Rate);
        std::fflush(stdout);
    }

    // The floor of the sixteen sub clips and the sixteen bare decodes once
    // more, with no wall playing: the load of a shared machine drifts over
    // the minutes of a run, and a wall's ratios are to references of its
    // own moment. `withBare`: the bare decodes too; else `bareDecodes` is
    // left as it is.
    const auto referencesAgain = [&](const char* when, double& floor, double& bareDecodes,
                                     bool withBare) {
        double floorRate = 0, bareRate = 0;
        floor = PipelinesCpu(std::vector<std::string>(16, floorOf(subMp4)), seconds(2), seconds(8),
                             &floorRate);
        std::printf("    again, %s: 16 x sub clip floor %.3f", when, floor);
        if (withBare) {
            bareDecodes = PipelinesCpu(bare, seconds(4), seconds(8), &bareRate);
            std::printf(", 16 bare RTSP decodes of the sub-streams %.3f  (%.1f pictures/s each; ",
                        bareDecodes, bareRate);
        } else {
            std::printf("  (");
        }
        std::printf("load average %s)\n", LoadAverage().c_str());
    };

    pxwtest::TempDir temp;
    // The largest wall is on four monitors; the other sections place their
    // walls on the first by hand.
    const std::string arrangement =
        std::to_string(scaleSub || scaleMain ? int(Arrangement2x2) : int(Arrangement1x1));
    if (!StartBenchApplication("bench_wall1080", temp,
                               "StartupMode=0\nPXWMode=0\nLayout=" + arrangement +
                                   "\nWidth=1920\nHeight=1200\n"))
        return 2;
    SetStreamsInProcess(!g_hosts);
    std::printf("the wall's streams play %s\n",
                g_hosts ? "in stream hosts (the trace sees no sink: its figures are the program's "
                          "counts)"
                        : "in this process");
    RunLoop(milliseconds(500));
    ConfigureCameras(port);
    const MonitorRect screen{0, 0, kScreenWidth, kScreenHeight};
    MainWindowAway();

    // A 4x4 wall measured in rounds, each between two measurements of the
    // references: one window of either moves by up to a tenth between
    // neighbouring measurements on a shared machine, and alternating
    // spreads that drift over the wall and its references alike. Each
    // round's ratios are to the mean of the references before and after it,
    // the rounds' to the sums over them. `withBare`: the bare RTSP decodes
    // are a reference too.
    const auto measureRounds = [&](bool withBare) {
        double floorBefore = f.floorSub16, bareBefore = f.bareSub16;
        double wallSum = 0, floorSum = 0, bareSum = 0;
        for (int round = 1; round <= kRounds; ++round) {
            AddWall(trace, kLayout4x4, screen);
            const auto start = Clock::now();
            RunLoop(milliseconds(15000), AllLive);
            std::printf("  round %d: all 16 tiles live after %.1f s%s\n", round,
                        Seconds(Clock::now() - start), AllLive() ? "" : " (NOT all live)");
            RunLoop(milliseconds(3000));
            const WallSample sample = MeasureWall(trace, seconds(8));
            PrintCpu("CPU", sample);
            PrintTiles(sample);
            ClearWall(trace);
            double floorAfter = 0, bareAfter = bareBefore;
            referencesAgain("just after", floorAfter, bareAfter, withBare);
            const double floorMean = (floorBefore + floorAfter) / 2;
            const double bareMean = (bareBefore + bareAfter) / 2;
            std::printf("    this round:");
            if (withBare)
                std::printf(" ratio to 16 bare sub decodes %.2f (%.2f to the one before, %.2f to "
                            "the one after);",
                            sample.cpu / bareMean, sample.cpu / bareBefore, sample.cpu / bareAfter);
            std::printf(" ratio to the floor of 16 sub decodes %.2f (%.2f to the one before, "
                        "%.2f to the one after)\n",
                        sample.cpu / floorMean, sample.cpu / floorBefore, sample.cpu / floorAfter);
            std::fflush(stdout);
            wallSum += sample.cpu;
            floorSum += floorMean;
            bareSum += bareMean;
            floorBefore = floorAfter;
            bareBefore = bareAfter;
        }
        std::printf("  all %d rounds: program %.3f CPU s/s;", kRounds, wallSum / kRounds);
        if (withBare)
            std::printf(" ratio to 16 bare sub decodes %.2f (target <= 1.5);", wallSum / bareSum);
        // The floor's target is for a wall of the same clips; a wall of
        // cameras also pays for receiving RTSP, which the floor does not,
        // and its target is the one to the bare decodes.
        std::printf(" ratio to the floor of 16 sub decodes %.2f (%s)\n", wallSum / floorSum,
                    withBare ? "beside it: the floor reads files, this wall receives RTSP"
                             : "target <= 1.25");
        std::fflush(stdout);
    };

    if (wanted("substream")) {
        // What the wall costs when every tile plays the sub-stream (the
        // device's only template is the sub-stream's): the wall section's
        // figure once small tiles choose the sub-stream, without switching.
        WriteProtocols(Streams::SubOnly);
        std::printf("\n== 16 wall windows of 480x300 playing the sub-streams as their only "
                    "stream, %d rounds\n",
                    kRounds);
        std::fflush(stdout);
        measureRounds(true);
    }

    if (wanted("clips")) {
        // The same wall playing the sub clip itself from the file, like the
        // floor: what the program adds to decoding, without a network
        // between (the sub-stream wall also receives RTSP, which the floor
        // does not).
        for (int i = 0; i < kCameras; ++i) {
            SourceEntry& row = (*g_sourceTable)[i];
            row.type = SourceTypeLocalFile;
            row.channel = 0;
            row.address = subMp4;
        }
        std::printf("\n== 16 wall windows of 480x300 playing the sub clip %s from the file, %d "
                    "rounds\n",
                    subMp4.c_str(), kRounds);
        std::fflush(stdout);
        measureRounds(false);
        ClearWall(trace);
        ConfigureCameras(port);
    }

    if (wanted("single")) {
        WriteProtocols(Streams::MainOnly);
        std::printf("\n== one camera's 1920x1080 main stream in one 1920x1200 tile\n");
        std::fflush(stdout);
        AddWall(trace, kLayoutSingle, screen);
        RunLoop(milliseconds(20000), AllLive);
        RunLoop(milliseconds(4000));
        const WallSample sample = MeasureWall(trace, seconds(10));
        PrintCpu("CPU", sample);
        std::printf("    1 x main floor %.3f; ratio %.2f\n", f.floorMain1,
                    sample.cpu / f.floorMain1);
        PrintTiles(sample);
        std::fflush(stdout);
    }

    if (wanted("wall") || wanted("maximise")) {
        WriteProtocols(Streams::MainAndSub);
        std::printf("\n== 16 wall windows of 480x300, main + sub-stream templates, main window "
                    "minimised\n");
        std::fflush(stdout);
        ClearWall(trace);
        double floorNow = 0, bareNow = 0;
        referencesAgain("just before", floorNow, bareNow, true);
        AddWall(trace, kLayout4x4, screen);
        const auto start = Clock::now();
        RunLoop(milliseconds(15000), AllLive);
        std::printf("    all 16 tiles live after %.1f s%s\n", Seconds(Clock::now() - start),
                    AllLive() ? "" : " (NOT all live)");
        RunLoop(milliseconds(5000));
        const WallSample sample = MeasureWall(trace, seconds(10));
        PrintCpu("CPU", sample);
        std::printf("    ratio to 16 bare sub decodes %.2f (target <= 1.5; %.2f to the first "
                    "measurement); to the floor of 16 sub decodes %.2f (beside it; %.2f to the "
                    "first measurement); to 16 x main floor %.2f\n",
                    sample.cpu / bareNow, sample.cpu / f.bareSub16, sample.cpu / floorNow,
                    sample.cpu / f.floorSub16, sample.cpu / (16 * f.floorMain1));
        PrintTiles(sample);
        PrintTileTable(sample);
        std::fflush(stdout);

        if (wanted("maximise") && !g_frames.empty()) {
            IPFrame* frame = g_frames.front();
            std::printf("\n== one wall window (camera 1) floated and maximised\n");
            FloatWindow(*frame);
            RunLoop(milliseconds(1000));
            const GstClockTime since = bench::WallTrace::Now();
            frame->Maximize(true);
            int before = 0;
            const double ms = WaitForMain(trace, since, "/cam1/", milliseconds(5000), &before);
            RunLoop(milliseconds(300));
            const wxSize size = frame->GetSize();
            std::printf("    window %dx%d; before: decoded width %d; ", size.x, size.y, before);
            if (ms >= 0)
                std::printf("first main-stream picture %.0f ms after the maximise -- target <= "
                            "1500 ms\n",
                            ms);
            else if (before >= 1920)
                std::printf("the tile played the main stream already (no choice by size): "
                            "nothing to switch\n");
            else
                std::printf("no main-stream picture within 5 s -- target <= 1500 ms\n");
            frame->Maximize(false);
            RunLoop(milliseconds(500));
            UndoFloat(*frame);
            RunLoop(milliseconds(500));

            std::printf("\n== 1x1 layout on the 1920x1200 monitor (camera 1)\n");
            std::fflush(stdout);
            const GstClockTime added = AddWall(trace, kLayoutSingle, screen);
            const double first = WaitForMain(trace, added, "/cam1/", milliseconds(6000), &before);
            const GstClockTime any = trace.FirstPictureSince(added, "/cam1/", 1);
            std::printf("    first picture %.0f ms after Add; first main-stream picture %s%.0f ms "
                        "-- target <= 1500 ms\n",
                        any == GST_CLOCK_TIME_NONE ? -1.0 : double(any - added) / 1e6,
                        first < 0 ? "(none within 6 s) " : "", first);
            std::fflush(stdout);
        }
    }

    if (wanted("covered")) {
        // The sub-streams alone: tiles this small play them once the choice
        // by size is made, and a wall that keeps up shows what covering
        // saves rather than how a starving wall behaves.
        WriteProtocols(Streams::SubOnly);
        // The main window has a fixed size of 900x750 and stays on top: the
        // wall that it covers lies inside its rectangle.
        MainWindowOver();
        const wxRect over = g_appFrame->GetScreenRect();
        const MonitorRect area{over.x + 10, over.y + 15, 880, 720};
        std::printf("\n== 4x4 wall of sub-streams, 880x720 (tiles 220x180) at %d,%d covered by the "
                    "main window "
                    "(%d,%d %dx%d) vs in view (main window minimised)\n",
                    area.x, area.y, over.x, over.y, over.width, over.height);
        std::fflush(stdout);
        MainWindowAway();
        AddWall(trace, kLayout4x4, area);
        RunLoop(milliseconds(30000), AllLive);
        RunLoop(milliseconds(3000));
        double inView = 0, covered = 0;
        const int pairs = 2;
        for (int pair = 0; pair < pairs; ++pair) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool cover = (pair + turn) % 2 == 1;
                if (cover)
                    MainWindowOver();
                else
                    MainWindowAway();
                RunLoop(milliseconds(1000));
                const WallSample sample = MeasureWall(trace, seconds(6));
                const Spread shown = SpreadOf(sample.shownRate);
                std::printf("    %-8s program %.3f CPU s/s (X server %.3f), shown per tile %.1f/s "
                            "(load average %s)\n",
                            cover ? "covered" : "in view", sample.cpu, sample.xCpu, shown.mean,
                            sample.load.c_str());
                (cover ? covered : inView) += sample.cpu / pairs;
            }
        }
        int inside = 0;
        for (IPFrame* frame : g_frames)
            inside += over.Contains(frame->GetScreenRect()) ? 1 : 0;
        std::printf("    %d of %zu wall windows inside the main window's rectangle; covered / in "
                    "view = %.2f (target <= 0.15)\n",
                    inside, g_frames.size(), covered / inView);
        MainWindowAway();
        std::fflush(stdout);
    }

    if (wanted("main")) {
        WriteProtocols(Streams::MainOnly);
        std::printf(
            "\n== 16 wall windows of 480x300, main streams only (no sub-stream template)\n");
        std::fflush(stdout);
        AddWall(trace, kLayout4x4, screen);
        LoopGapMeter gaps;
        gaps.Begin();
        RunLoop(milliseconds(60000));
        const WallSample sample = MeasureWall(trace, seconds(10));
        PrintCpu("CPU after a minute", sample);
        std::printf("    16 x main floor %.3f (computed); ratio %.2f\n", 16 * f.floorMain1,
                    sample.cpu / (16 * f.floorMain1));
        PrintTiles(sample);
        PrintTileTable(sample);
        std::printf(
            "    longest event-loop gap over the 70 s: %.0f ms, ended %.1f s after the wall "
            "was added -- reference 100 ms\n",
            gaps.LongestMs(), gaps.LongestEndedAfterS());
        gaps.Stop();
        std::fflush(stdout);
    }

    // The largest wall, with every camera's sub-stream and with every main
    // stream forced, more than two cores can decode.
    const auto largestWall = [&](Streams streams, const char* what, milliseconds settle) {
        WriteProtocols(streams);
        ConfigureCameras(port, kScaleCameras);
        std::printf("\n== the largest wall: %d wall windows of 480x300 on 4 monitors of 1920x1200 "
                    "(2 x 2), sent from a 4x4 workspace that plays the last monitor's cameras; "
                    "main window minimised; %s\n",
                    kScaleCameras, what);
        std::printf("    references: %d x sub floor %.3f, %d x main floor %.3f (computed from the "
                    "floor)\n",
                    kScaleCameras, f.floorSub16 / 16 * kScaleCameras, kScaleCameras,
                    f.floorMain1 * kScaleCameras);
        std::fflush(stdout);
        const wxSize display = wxGetDisplaySize();
        if (display.x < kScaleScreenWidth || display.y < kScaleScreenHeight) {
            std::printf("    skipped: the display is %dx%d, this wall needs %dx%d "
                        "(scripts/bench-wall1080 makes it for the scale sections)\n",
                        display.x, display.y, kScaleScreenWidth, kScaleScreenHeight);
            return;
        }
        const auto start = Clock::now();
        if (!AddLargestWall(trace)) {
            std::printf("    skipped: the program does not offer %d monitors\n", kScaleMonitors);
            return;
        }
        LoopGapMeter gaps;
        gaps.Begin();
        RunLoop(milliseconds(40000), AllLive);
        std::printf("    all %d wall windows live after %.1f s%s\n", kScaleCameras,
                    Seconds(Clock::now() - start), AllLive() ? "" : " (NOT all live)");
        RunLoop(settle - std::chrono::duration_cast<milliseconds>(Clock::now() - start));
        LoopGapMeter windowGaps;
        windowGaps.Begin();
        const CoreTimes cores0 = AllowedCoreTimes();
        const auto threads0 = ThreadCpuByName();
        const WallSample sample = MeasureWall(trace, seconds(10));
        const auto threads1 = ThreadCpuByName();
        const CoreTimes cores1 = AllowedCoreTimes();
        const CoreTimes cores{cores1.busy - cores0.busy, cores1.all - cores0.all, cores1.cores};
        std::printf("    measured %.0f s after Add, for %.0f s\n",
                    Seconds(Clock::now() - start) - sample.seconds, sample.seconds);
        PrintTileLevels();
        PrintLargestWall(sample, cores, gaps.LongestMs(), gaps.LongestEndedAfterS(),
                         windowGaps.LongestMs());
        PrintThreadCpu(threads0, threads1, sample.seconds);
        std::fflush(stdout);
        for (IPPanel* panel : g_panels)
            panel->Stop(false);
        ClearWall(trace);
    };
    if (scaleSub)
        largestWall(Streams::SubOnly, "the sub-streams as each camera's only stream",
                    milliseconds(20000));
    if (scaleMain)
        largestWall(Streams::MainOnly, "main streams only (no sub-stream template)",
                    milliseconds(60000));

    Click("ID_SETUP_CLEAR");
    RunLoop(milliseconds(1000));
    StopBenchApplication();
    return 0;
}
