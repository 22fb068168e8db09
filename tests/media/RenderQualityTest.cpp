// Picture quality of the renderer: a test picture drawn by the production
// renderer into a tile-sized X window must look like the same picture drawn
// by the plain `videoconvert ! videoscale ! ximagesink` chain, within a small
// per-pixel tolerance. The renderer scales in YUV before converting and does
// not dither, so it is not bit-exact: chroma is interpolated at half
// resolution and rounding differs by a level or two. A wrong scaling method
// (nearest neighbour), a dither pattern, a shifted or letterboxed picture, or
// swapped channels all push the figures far beyond the limits.

#include "playback/gstreamer/GstRef.gst.h"
#include "playback/gstreamer/VideoRenderer.gst.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A tile of a 4x4 wall on a 1920x1200 screen is about this size; neither
// side divides the 640x360 source evenly.
constexpr int kTileWidth = 478, kTileHeight = 298;

// Tolerances per channel (0-255). Mean: the two chains may differ by
// rounding everywhere, a level or two, never by a visible amount over the
// whole picture. 99th percentile: colour edges of the test picture are
// where half-resolution chroma and full-resolution RGB scaling disagree most,
// within a pixel or two of every edge; beyond that, nothing may differ by
// more than a faint shade.
constexpr double kMeanLimit = 4.0;
constexpr int kPercentile99Limit = 24;

using Image = std::vector<std::array<int, 3>>; // row-major RGB

class XDisplayWindow {
  public:
    XDisplayWindow(int width, int height) : m_width(width), m_height(height)
    {
        for (int attempt = 0; attempt < 50 && !m_display; ++attempt) {
            m_display = XOpenDisplay(nullptr);
            if (!m_display)
                std::this_thread::sleep_for(20ms);
        }
        if (!m_display)
            return;
        int screen = DefaultScreen(m_display);
        // A background no test picture has, so an unpainted border shows.
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0,
                                       unsigned(width), unsigned(height), 0, 0, 0xF080C0);
        XSelectInput(m_display, m_window, StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent event;
        do
            XNextEvent(m_display, &event);
        while (event.type != MapNotify);
        XSync(m_display, False);
    }
    ~XDisplayWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    XDisplayWindow(const XDisplayWindow&) = delete;
    XDisplayWindow& operator=(const XDisplayWindow&) = delete;

    bool Ok() const { return m_window != 0; }
    unsigned long Id() const { return m_window; }

    Image Grab()
    {
        Image pixels;
        XSync(m_display, False);
        XImage* image = XGetImage(m_display, m_window, 0, 0, unsigned(m_width), unsigned(m_height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(size_t(m_width) * size_t(m_height));
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                pixels.push_back({int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
            }
        XDestroyImage(image);
        return pixels;
    }

  private:
    Display* m_display = nullptr;
    unsigned long m_window = 0;
    int m_width, m_height;
};

// The chain the renderer is measured against, as gst-launch would build it.
gstx::ElementRef MakeNaiveRenderer(GstElement** sink)
{
    GError* raw = nullptr;
    gstx::ElementRef bin = gstx::ElementRef::Sink(gst_parse_bin_from_description(
        "videoconvert ! videoscale add-borders=false ! ximagesink force-aspect-ratio=false", TRUE,
        &raw));
    if (raw)
        g_error_free(raw);
    if (bin)
        *sink = gst_bin_get_by_interface(GST_BIN(bin.get()), GST_TYPE_VIDEO_OVERLAY);
    return bin;
}

// Prerolls `pattern` (a videotestsrc pattern, 640x360 I420 like a decoded
// camera stream) into `renderer` drawing into `window`, and grabs the window.
Image Draw(const std::string& pattern, GstElement* renderer, GstElement* sink,
           XDisplayWindow& window)
{
    gstx::ElementRef pipeline = gstx::ElementRef::Sink(gst_pipeline_new(nullptr));
    GError* raw = nullptr;
    GstElement* source = gst_parse_bin_from_description(
        ("videotestsrc pattern=" + pattern +
         " ! video/x-raw,format=I420,width=640,height=360,framerate=25/1")
            .c_str(),
        TRUE, &raw);
    if (raw)
        g_error_free(raw);
    if (!source)
        return {};
    gst_bin_add_many(GST_BIN(pipeline.get()), source, renderer, nullptr);
    if (!gst_element_link(source, renderer))
        return {};
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), window.Id());
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    // The prerolled frame is drawn as soon as the sink has it.
    GstStateChangeReturn done =
        gst_element_get_state(pipeline.get(), nullptr, nullptr, 10 * GST_SECOND);
    Image image;
    if (done == GST_STATE_CHANGE_SUCCESS) {
        std::this_thread::sleep_for(200ms);
        image = window.Grab();
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return image;
}

struct Difference {
    double mean[3] = {0, 0, 0};
    int percentile99[3] = {0, 0, 0};
};

Difference Compare(const Image& a, const Image& b)
{
    Difference result;
    for (int c = 0; c < 3; ++c) {
        std::vector<int> diffs;
        diffs.reserve(a.size());
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            int d = std::abs(a[i][c] - b[i][c]);
            diffs.push_back(d);
            sum += d;
        }
        std::nth_element(diffs.begin(), diffs.begin() + long(diffs.size() * 99 / 100), diffs.end());
        result.mean[c] = sum / double(a.size());
        result.percentile99[c] = diffs[diffs.size() * 99 / 100];
    }
    return result;
}

std::array<int, 3> At(const Image& image, int x, int y)
{
    return image[size_t(y) * kTileWidth + size_t(x)];
}

bool Near(std::array<int, 3> a, std::array<int, 3> b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    return true;
}

std::string Text(std::array<int, 3> c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

class RenderQuality : public ::testing::TestWithParam<const char*> {
  protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

} // namespace

TEST_P(RenderQuality, TileLooksLikeThePlainConvertAndScaleChain)
{
    const std::string pattern = GetParam();
    Image ours, naive;
    {
        XDisplayWindow window(kTileWidth, kTileHeight);
        ASSERT_TRUE(window.Ok());
        std::shared_ptr<gstx::VideoRenderer> renderer = gstx::VideoRenderer::Create();
        ASSERT_TRUE(renderer);
        ASSERT_EQ(renderer->SetVideoClippingWindow(window.Id()), media::Result::Ok);
        ours = Draw(pattern, renderer->Element(), renderer->Sink(), window);
    }
    {
        XDisplayWindow window(kTileWidth, kTileHeight);
        ASSERT_TRUE(window.Ok());
        GstElement* sink = nullptr;
        gstx::ElementRef bin = MakeNaiveRenderer(&sink);
        ASSERT_TRUE(bin && sink);
        naive = Draw(pattern, bin.get(), sink, window);
        gst_object_unref(sink);
    }
    const size_t pixels = size_t(kTileWidth) * kTileHeight;
    ASSERT_EQ(ours.size(), pixels);
    ASSERT_EQ(naive.size(), pixels);

    // Both drew a picture over the whole window: no corner keeps the
    // window's own background.
    const std::array<int, 3> background{0xF0, 0x80, 0xC0};
    for (const auto& [x, y] : {std::pair{1, 1},
                               {kTileWidth - 2, 1},
                               {1, kTileHeight - 2},
                               {kTileWidth - 2, kTileHeight - 2}}) {
        EXPECT_FALSE(Near(At(ours, x, y), background, 8)) << x << "," << y;
        EXPECT_FALSE(Near(At(naive, x, y), background, 8)) << x << "," << y;
    }

    Difference d = Compare(ours, naive);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(d.mean[c], kMeanLimit) << "channel " << c;
        EXPECT_LE(d.percentile99[c], kPercentile99Limit) << "channel " << c;
    }
    std::printf("%s: mean %.2f %.2f %.2f, 99th percentile %d %d %d\n", pattern.c_str(), d.mean[0],
                d.mean[1], d.mean[2], d.percentile99[0], d.percentile99[1], d.percentile99[2]);
}

INSTANTIATE_TEST_SUITE_P(Patterns, RenderQuality,
                         ::testing::Values("smpte", "pinwheel", "gradient", "ball"));

// The colour bars land where a stretched (not letterboxed, not cropped)
// picture puts them: bar i of 7 across the whole tile width.
TEST(RenderQualityBars, SmpteBarsFillTheTileStretched)
{
    gst_init(nullptr, nullptr);
    XDisplayWindow window(kTileWidth, kTileHeight);
    ASSERT_TRUE(window.Ok());
    std::shared_ptr<gstx::VideoRenderer> renderer = gstx::VideoRenderer::Create();
    ASSERT_TRUE(renderer);
    renderer->SetVideoClippingWindow(window.Id());
    Image image = Draw("smpte", renderer->Element(), renderer->Sink(), window);
    ASSERT_EQ(image.size(), size_t(kTileWidth) * kTileHeight);
    // 75 % bars: grey, yellow, cyan, green, magenta, red, blue.
    const std::array<std::array<int, 3>, 7> bars{{{191, 191, 191},
                                                  {191, 191, 0},
                                                  {0, 191, 191},
                                                  {0, 191, 0},
                                                  {191, 0, 191},
                                                  {191, 0, 0},
                                                  {0, 0, 191}}};
    const int y = kTileHeight / 3;
    for (int i = 0; i < 7; ++i) {
        int x = (2 * i + 1) * kTileWidth / 14;
        EXPECT_TRUE(Near(At(image, x, y), bars[size_t(i)], 12))
            << "bar " << i << " at " << x << ": " << Text(At(image, x, y));
    }
}
