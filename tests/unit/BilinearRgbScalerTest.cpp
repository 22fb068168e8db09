// The wall's fast scaler against a plain floating-point bilinear scaler and
// colour conversion: every pixel of a patterned picture, for the sizes a
// wall meets (shrinking to a tile, growing to a monitor, odd widths whose
// last pixels come from a partial block), each channel order, and the
// colours a camera's test pattern shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "playback/media/BilinearRgbScaler.h"

namespace {

using media::BilinearRgbScaler;
using media::RgbLayout;
using media::YuvMatrix;

struct Planes {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
    int yStride = 0, chromaStride = 0;

    Planes(int w, int h) : width(w), height(h)
    {
        // Strides wider than the rows, as decoders hand them over.
        yStride = w + 13;
        chromaStride = (w + 1) / 2 + 7;
        y.assign(static_cast<size_t>(yStride * h), 0);
        u.assign(static_cast<size_t>(chromaStride * ((h + 1) / 2)), 0);
        v.assign(u.size(), 0);
    }
    media::PlanarPicture Picture() const
    {
        return {y.data(), u.data(), v.data(), yStride, chromaStride, chromaStride};
    }
};

// Smooth waves of different periods in each plane: a pixel taken from the
// wrong place is tens of levels off, while the reference's exact positions
// and the scaler's sixty-fourths of a pixel differ by a fraction of one.
Planes Pattern(int w, int h)
{
    Planes p(w, h);
    const auto level = [](double value) { return static_cast<uint8_t>(std::lround(value)); };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            p.y[static_cast<size_t>(j * p.yStride + i)] =
                level(126 + 90 * std::sin(i * 0.3) * std::cos(j * 0.2));
    for (int j = 0; j < (h + 1) / 2; ++j)
        for (int i = 0; i < (w + 1) / 2; ++i) {
            p.u[static_cast<size_t>(j * p.chromaStride + i)] =
                level(128 + 100 * std::sin(i * 0.17 + j * 0.05));
            p.v[static_cast<size_t>(j * p.chromaStride + i)] =
                level(128 + 100 * std::cos(j * 0.23 - i * 0.07));
        }
    return p;
}

Planes Solid(int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    Planes p(w, h);
    std::fill(p.y.begin(), p.y.end(), y);
    std::fill(p.u.begin(), p.u.end(), u);
    std::fill(p.v.begin(), p.v.end(), v);
    return p;
}

// Bilinear at centre-aligned positions, clamped at the edges.
double Sample(const std::vector<uint8_t>& plane, int stride, int w, int h, double x, double y)
{
    x = std::clamp(x, 0.0, w - 1.0);
    y = std::clamp(y, 0.0, h - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int i, int j) { return plane[static_cast<size_t>(j * stride + i)]; };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

struct Rgb {
    double r, g, b;
};

Rgb ToRgb(double y, double u, double v, YuvMatrix matrix, bool full)
{
    const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == YuvMatrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1 - kr - kb;
    const double yy = full ? y : (y - 16) * 255 / 219;
    const double cb = full ? u - 128 : (u - 128) * 255 / 224;
    const double cr = full ? v - 128 : (v - 128) * 255 / 224;
    const auto clamp = [](double c) { return std::clamp(c, 0.0, 255.0); };
    return {clamp(yy + 2 * (1 - kr) * cr),
            clamp(yy - 2 * kb * (1 - kb) / kg * cb - 2 * kr * (1 - kr) / kg * cr),
            clamp(yy + 2 * (1 - kb) * cb)};
}

Rgb Expected(const Planes& p, int w, int h, int i, int j, YuvMatrix matrix, bool full)
{
    const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    const double y = Sample(p.y, p.yStride, p.width, p.height, (i + 0.5) * p.width / w - 0.5,
                            (j + 0.5) * p.height / h - 0.5);
    const double u =
        Sample(p.u, p.chromaStride, cw, ch, (i + 0.5) * cw / w - 0.5, (j + 0.5) * ch / h - 0.5);
    const double v =
        Sample(p.v, p.chromaStride, cw, ch, (i + 0.5) * cw / w - 0.5, (j + 0.5) * ch / h - 0.5);
    return ToRgb(y, u, v, matrix, full);
}

// Channel offsets of red, green, blue and the fourth byte in a pixel.
struct Offsets {
    int r, g, b, x;
};
Offsets OffsetsOf(RgbLayout layout)
{
    switch (layout) {
    case RgbLayout::Bgrx:
        return {2, 1, 0, 3};
    case RgbLayout::Rgbx:
        return {0, 1, 2, 3};
    case RgbLayout::Xrgb:
        return {1, 2, 3, 0};
    default:
        return {3, 2, 1, 0};
    }
}

// Scales into a buffer with a guard after each row and returns the largest
// difference from the reference; a guard byte written fails the test.
double LargestError(const Planes& p, int w, int h, YuvMatrix matrix, bool full, RgbLayout layout,
                    BilinearRgbScaler::Kernel kernel)
{
    BilinearRgbScaler scaler;
    EXPECT_TRUE(scaler.Configure(p.width, p.height, w, h, matrix, full, layout, kernel));
    const int stride = w * 4 + 8;
    std::vector<uint8_t> out(static_cast<size_t>(stride * h), 0xa5);
    scaler.Scale(p.Picture(), out.data(), stride);
    const Offsets o = OffsetsOf(layout);
    double worst = 0;
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = out.data() + j * stride;
        for (int g = w * 4; g < stride; ++g)
            EXPECT_EQ(row[g], 0xa5) << "row " << j << " written past its end";
        for (int i = 0; i < w; ++i) {
            const uint8_t* px = row + i * 4;
            const Rgb e = Expected(p, w, h, i, j, matrix, full);
            worst = std::max(
                {worst, std::abs(px[o.r] - e.r), std::abs(px[o.g] - e.g), std::abs(px[o.b] - e.b)});
            EXPECT_EQ(px[o.x], 255);
        }
    }
    return worst;
}

TEST(BilinearRgbScaler, FollowsBilinearScalingAndTheColourMatrixAtEverySize)
{
    struct Case {
        int sw, sh, w, h;
        YuvMatrix matrix;
        bool full;
        RgbLayout layout;
    } cases[] = {
        {640, 360, 480, 300, YuvMatrix::Bt601, false, RgbLayout::Bgrx},     // sub-stream on a wall
        {640, 360, 478, 298, YuvMatrix::Bt709, false, RgbLayout::Bgrx},     // inside a border
        {1920, 1080, 1918, 1198, YuvMatrix::Bt709, false, RgbLayout::Rgbx}, // a monitor
        {320, 180, 960, 600, YuvMatrix::Bt601, true, RgbLayout::Xrgb},      // growing threefold
        {64, 64, 32, 32, YuvMatrix::Bt601, false, RgbLayout::Xbgr},         // exactly half
        {17, 9, 13, 7, YuvMatrix::Bt709, true, RgbLayout::Bgrx},            // odd, partial blocks
        {6, 4, 5, 3, YuvMatrix::Bt601, false, RgbLayout::Bgrx},             // narrower than a block
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " +
                                 std::to_string(c.w) + "x" + std::to_string(c.h);
        // Blending each row before the horizontal step rounds once more
        // than the reference, and positions are sixty-fourths of a pixel.
        // Both kernels: the machine's best and the SSSE3 one.
        for (const auto kernel :
             {BilinearRgbScaler::Kernel::Best, BilinearRgbScaler::Kernel::Ssse3})
            EXPECT_LE(
                LargestError(Pattern(c.sw, c.sh), c.w, c.h, c.matrix, c.full, c.layout, kernel),
                3.0)
                << name << (kernel == BilinearRgbScaler::Kernel::Ssse3 ? " (SSSE3)" : "");
    }
}

TEST(BilinearRgbScaler, TestPatternColoursComeOutAsTheyAre)
{
    struct Case {
        const char* name;
        uint8_t y, u, v;
        int r, g, b;
    } cases[] = {
        {"studio black", 16, 128, 128, 0, 0, 0}, {"studio white", 235, 128, 128, 255, 255, 255},
        {"blue", 41, 240, 110, 0, 0, 255},       {"yellow", 210, 16, 146, 255, 255, 0},
        {"red", 81, 90, 240, 255, 0, 0},         {"below black is clipped", 0, 128, 128, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BilinearRgbScaler scaler;
        ASSERT_TRUE(scaler.Configure(40, 24, 30, 20, YuvMatrix::Bt601, false, RgbLayout::Bgrx));
        std::vector<uint8_t> out(30 * 20 * 4);
        scaler.Scale(Solid(40, 24, c.y, c.u, c.v).Picture(), out.data(), 30 * 4);
        for (size_t px = 0; px < out.size(); px += 4) {
            ASSERT_NEAR(out[px + 2], c.r, 3) << c.name;
            ASSERT_NEAR(out[px + 1], c.g, 3) << c.name;
            ASSERT_NEAR(out[px + 0], c.b, 3) << c.name;
        }
    }
}

TEST(BilinearRgbScaler, RefusesToShrinkByMoreThanHalf)
{
    BilinearRgbScaler scaler;
    EXPECT_FALSE(scaler.Configure(640, 360, 300, 300, YuvMatrix::Bt601, false, RgbLayout::Bgrx));
    EXPECT_FALSE(scaler.Configure(640, 360, 480, 170, YuvMatrix::Bt601, false, RgbLayout::Bgrx));
    EXPECT_FALSE(scaler.Configure(1920, 1080, 480, 300, YuvMatrix::Bt601, false, RgbLayout::Bgrx));
    EXPECT_FALSE(scaler.Configured());
    EXPECT_TRUE(scaler.Configure(640, 360, 320, 180, YuvMatrix::Bt601, false, RgbLayout::Bgrx));
}

} // namespace
