// What counting pictures costs: sixteen graphs play a 640x360 H.264 clip
// (looping, as the program plays local clips) through the real stream
// worker into plain X windows tiling 1280x720, and the process's CPU is
// measured with the renderers counting every picture into their graph's
// health, as the program always runs, and with the same renderers counting
// into nothing. Both are measured on the same sixteen graphs, in alternating
// windows (on, off, off, on, ...), so a machine whose speed drifts weighs
// on both alike.
//
// "Off" is built at the backend level, not by a switch of the program: the
// bench hands each renderer a null health after the worker has built the
// graph (VideoRenderer::CountFramesInto(nullptr)). The sink pad's probe
// still runs, since it also guards the window; what goes is the count
// itself, the per-picture work that accounting adds.
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench/bench_frame_accounting [PAIRS]
// $PXW_BENCH_CLIPS: where the clip is made (ffmpeg) and kept.

#include "BenchPanel.h"
#include "support/ProcessCpu.h"

#include <gst/gst.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSide = 4; // 16 tiles
constexpr int kWallWidth = 1280, kWallHeight = 720;
constexpr auto kWarmUp = 4s;
constexpr auto kWindow = 4s;
constexpr int32_t kTypeFile = 16;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string MakeClip(const std::string& dir)
{
    const std::string clip = dir + "/moving-640x360.mp4";
    if (access(clip.c_str(), R_OK) == 0)
        return clip;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=640x360:rate=25:duration=40 -c:v libx264 -preset veryfast "
        "-pix_fmt yuv420p -g 25 -an " +
        clip;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return clip;
}

class XWindows {
  public:
    XWindows() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("no X display");
    }
    ~XWindows()
    {
        for (Window window : m_windows)
            XDestroyWindow(m_display, window);
        XCloseDisplay(m_display);
    }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;
    Window Add(int x, int y, int width, int height)
    {
        const int screen = DefaultScreen(m_display);
        Window window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), x, y, width,
                                            height, 0, 0, 0);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        m_windows.push_back(window);
        return window;
    }

  private:
    Display* m_display;
    std::vector<Window> m_windows;
};

struct Sample {
    double cpu = 0;    // CPU seconds per wall second
    double frames = 0; // pictures counted per wall second, all tiles
};

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    try {
        const char* clipDir = std::getenv("PXW_BENCH_CLIPS");
        const std::string clip = MakeClip(clipDir ? clipDir : "/tmp");

        XWindows windows;
        std::vector<std::unique_ptr<bench::Panel>> panels;
        const int w = kWallWidth / kSide, h = kWallHeight / kSide;
        for (int i = 0; i < kSide * kSide; ++i) {
            Window window = windows.Add((i % kSide) * w, (i / kSide) * h, w, h);
            panels.push_back(std::make_unique<bench::Panel>(window, w, h, kTypeFile, clip, true));
        }
        for (auto& panel : panels)
            panel->Play();
        for (auto& panel : panels)
            panel->JoinWorker();
        for (auto& panel : panels)
            if (!panel->CountFrames(true))
                throw std::runtime_error("a panel built no graph of this backend");
        std::this_thread::sleep_for(kWarmUp);

        const auto counted = [&] {
            double total = 0;
            for (auto& panel : panels)
                total += double(panel->Health()->Frames());
            return total;
        };
        const auto measure = [&](bool on) {
            for (auto& panel : panels)
                panel->CountFrames(on);
            std::this_thread::sleep_for(500ms); // the switch settles
            const double cpu0 = pxwtest::SelfCpuSeconds(), frames0 = counted();
            const auto start = Clock::now();
            std::this_thread::sleep_for(kWindow);
            const double wall = Seconds(Clock::now() - start);
            return Sample{(pxwtest::SelfCpuSeconds() - cpu0) / wall, (counted() - frames0) / wall};
        };

        std::printf("bench_frame_accounting: GStreamer %s, %ld cores; 16 tiles of %dx%d playing a "
                    "640x360 H.264 clip at 25 fps\n",
                    gst_version_string(), sysconf(_SC_NPROCESSORS_ONLN), w, h);
        std::printf("CPU seconds per wall second over windows of %.0f s, counting on and off in "
                    "turn\n\n",
                    Seconds(kWindow));
        std::printf("   pair  counting on  (pictures/s)  counting off  (pictures/s)  on/off\n");
        double onSum = 0, offSum = 0;
        std::vector<double> ratios;
        for (int pair = 0; pair < pairs; ++pair) {
            // Which goes first alternates, so a drift within a pair cancels.
            Sample on, off;
            if (pair % 2 == 0) {
                on = measure(true);
                off = measure(false);
            } else {
                off = measure(false);
                on = measure(true);
            }
            onSum += on.cpu;
            offSum += off.cpu;
            ratios.push_back(on.cpu / off.cpu);
            std::printf("   %4d  %11.3f  %12.0f  %12.3f  %12.0f  %6.3f\n", pair + 1, on.cpu,
                        on.frames, off.cpu, off.frames, on.cpu / off.cpu);
            std::fflush(stdout);
        }
        std::sort(ratios.begin(), ratios.end());
        const double onMean = onSum / pairs, offMean = offSum / pairs;
        std::printf("\n   mean  counting on %.3f   counting off (reference) %.3f   extra %+.2f %% "
                    "(median of pairs %+.2f %%; target: at most +2 %%)\n",
                    onMean, offMean, 100.0 * (onMean / offMean - 1.0),
                    100.0 * (ratios[ratios.size() / 2] - 1.0));
        std::fflush(stdout);
        panels.clear();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_frame_accounting: %s\n", error.what());
        return 1;
    }
    return 0;
}
