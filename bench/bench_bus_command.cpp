// Command to picture: how long from a "play" command handed to mosquitto_pub
// to the first picture on the tile, next to the same play done by a drop of
// the source on the tile, measured in the same run, ten of each, in turn.
// The whole application runs in-process under the X server of $DISPLAY
// with its bus on a Mosquitto broker of 127.0.0.1 (tests/support's
// script), through the real GStreamer backend and stream hosts, playing the
// RTSP test server (plain RTSP device road) on a workspace panel.
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench/bench_bus_command [RUNS]
// $PXW_SOURCE_DIR names the source tree; $PXW_RTSP_TEST_SERVER the server
// (default: beside the tests of this build).

#include <wx/evtloop.h>
#include <wx/wx.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchApplication.h"
#include "app/Globals.wx.h"
#include "bus/Bus.wx.h"
#include "playback/host/HostPool.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/SourceTable.h"
#include "support/ChildProcess.h"
#include "support/MqttPeers.h"
#include "support/TempDir.h"
#include "workspace/DragState.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kCamera = 0;

// The program's stream host, of this build.
std::string BuildFile(const std::string& name)
{
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string self = length > 0 ? std::string(exe, size_t(length)) : "./x";
    return self.substr(0, self.rfind('/')) + "/../" + name;
}

std::string ServerPath()
{
    if (const char* path = std::getenv("PXW_RTSP_TEST_SERVER"))
        return path;
    char exe[4096];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string self = length > 0 ? std::string(exe, size_t(length)) : "./x";
    return self.substr(0, self.rfind('/')) + "/../tests/pxw_rtsp_test_server";
}

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

std::string List(const std::vector<double>& values)
{
    std::string text;
    for (double v : values) {
        char item[32];
        std::snprintf(item, sizeof(item), "%s%.0f", text.empty() ? "" : ", ", v);
        text += item;
    }
    return text;
}

bool Pictured(IPPanel* panel)
{
    const std::shared_ptr<media::StreamHealth> health = panel->CurrentHealth();
    return panel->m_sourceIndex == kCamera && health && health->Frames() > 0;
}

// The release of a drag of the camera's row over `panel`, as the list hands
// it on.
void Drop(IPPanel* panel)
{
    g_dragSource = kCamera;
    g_dragActive = 1;
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(panel);
    release.SetId(panel->GetId());
    panel->GetEventHandler()->ProcessEvent(release);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    pxwtest::TempDir temp;
    host::SetStreamHostProgram(BuildFile("pxw-stream-host"));
    pxwtest::MqttBroker broker(temp.path() + "/broker");
    if (!broker.Started()) {
        std::fprintf(stderr, "bench_bus_command: %s\n", broker.Failure().c_str());
        return 2;
    }
    if (!StartBenchApplication("bench_bus_command", temp,
                               "StartupMode=0\nPXWMode=0\n[Bus]\nBroker=127.0.0.1:" +
                                   std::to_string(broker.Port()) + "\nWall=bench\nNode=pc\n"))
        return 2;
    RunLoop(seconds(10), [] { return BusStateText().rfind("Bus: connected", 0) == 0; });
    if (BusStateText().rfind("Bus: connected", 0) != 0 || g_panels.empty()) {
        std::fprintf(stderr, "bench_bus_command: %s\n", BusStateText().c_str());
        return 2;
    }
    IPPanel* panel = g_panels.front();

    pxwtest::Peer server({ServerPath(), "--colour", "0xff00ff00", "--port", "0"}, true);
    int port = 0;
    if (std::sscanf(server.ReadLine(seconds(10)).c_str(), "PORT %d", &port) != 1) {
        std::fprintf(stderr, "bench_bus_command: the RTSP test server did not start (%s)\n",
                     ServerPath().c_str());
        return 2;
    }
    SourceEntry& row = (*g_sourceTable)[kCamera];
    row.used = 1;
    row.type = 0; // "N/A": plain RTSP over TCP
    row.address = "127.0.0.1:" + std::to_string(port);
    pxwtest::MqttSender sender(broker.Port(), "pxw/bench/pc/cmd");
    std::printf("bench_bus_command: %d cores; broker on 127.0.0.1:%d, RTSP camera on "
                "127.0.0.1:%d, one workspace panel, %d runs each\n",
                int(sysconf(_SC_NPROCESSORS_ONLN)), broker.Port(), port, runs);
    std::fflush(stdout);

    std::vector<double> byBus, byDrop;
    int lost = 0;
    for (int i = 0; i < 2 * runs; ++i) {
        panel->Stop(false);
        RunLoop(milliseconds(1000));
        const bool bus = i % 2 == 0;
        const Clock::time_point start = Clock::now();
        if (bus)
            sender.Send("{\"do\":\"play\",\"source\":0,\"panel\":1,\"id\":" + std::to_string(i) +
                        "}");
        else
            Drop(panel);
        RunLoop(seconds(20), [&] { return Pictured(panel); });
        if (!Pictured(panel)) {
            ++lost;
            continue;
        }
        (bus ? byBus : byDrop).push_back(Millis(Clock::now() - start));
    }
    std::printf("play command (mosquitto_pub) to first picture: median %.0f ms (%s)\n",
                Median(byBus), List(byBus).c_str());
    std::printf("drop of the source to first picture:         median %.0f ms (%s)\n",
                Median(byDrop), List(byDrop).c_str());
    std::printf("the bus adds %.0f ms to the median%s\n", Median(byBus) - Median(byDrop),
                lost ? (" (" + std::to_string(lost) + " runs showed no picture)").c_str() : "");
    std::fflush(stdout);

    panel->Stop(false);
    sender.Finish();
    RunLoop(milliseconds(500));
    StopBenchApplication();
    return 0;
}
