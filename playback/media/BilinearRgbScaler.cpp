#include "playback/media/BilinearRgbScaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define PXW_HAVE_SSSE3_PATH 1
#endif

namespace media {

namespace {

// Positions are sixty-fourths of a source pixel: enough that a gradient
// shows no steps, small enough that a weighted pair of bytes fits the
// multiply-add's signed 16 bits.
constexpr int kWeightOne = 64;
// Each row buffer reaches this far past its last pixel, a copy of it: the
// last block reads sixteen bytes from its base.
constexpr int kRowPad = 32;

// The source position of output pixel `i` of `count` on a line of `source`
// pixels, centres aligned, as a pixel and the weight of the next one.
void SourcePosition(int i, int count, int source, int& first, int& weight)
{
    const double at = (i + 0.5) * source / count - 0.5;
    const double clamped = std::clamp(at, 0.0, static_cast<double>(source - 1));
    first = static_cast<int>(std::floor(clamped));
    weight = static_cast<int>(std::lround((clamped - first) * kWeightOne));
    if (weight == kWeightOne) {
        ++first;
        weight = 0;
    }
}

std::vector<BilinearRgbScaler::RowPair> RowPairs(int source, int count)
{
    std::vector<BilinearRgbScaler::RowPair> rows(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j) {
        BilinearRgbScaler::RowPair& row = rows[static_cast<size_t>(j)];
        SourcePosition(j, count, source, row.first, row.weight);
        row.second = std::min(row.first + 1, source - 1);
    }
    return rows;
}

// False when eight neighbouring output pixels reach over more than sixteen
// source bytes: a picture shrunk by more than half.
bool Blocks(int source, int count, std::vector<BilinearRgbScaler::Block>& blocks)
{
    const int blockCount = (count + 7) / 8;
    blocks.assign(static_cast<size_t>(blockCount), {});
    for (int b = 0; b < blockCount; ++b) {
        BilinearRgbScaler::Block& block = blocks[static_cast<size_t>(b)];
        for (int k = 0; k < 8; ++k) {
            // Pixels past the right edge repeat the last one; they are
            // computed and not stored.
            const int i = std::min(b * 8 + k, count - 1);
            int first = 0, weight = 0;
            SourcePosition(i, count, source, first, weight);
            if (k == 0)
                block.base = first;
            const int offset = first - block.base;
            if (offset + 1 > 15)
                return false;
            block.pick[2 * k] = static_cast<uint8_t>(offset);
            block.pick[2 * k + 1] = static_cast<uint8_t>(offset + 1);
            block.weights[2 * k] = static_cast<int8_t>(kWeightOne - weight);
            block.weights[2 * k + 1] = static_cast<int8_t>(weight);
        }
    }
    return true;
}

int16_t Q15(double value)
{
    return static_cast<int16_t>(std::lround(value * 32768.0));
}

bool HasSsse3()
{
#ifdef PXW_HAVE_SSSE3_PATH
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

#ifdef PXW_HAVE_SSSE3_PATH

// One source row per plane blended between its two source rows; the pad
// repeats the last pixel.
__attribute__((target("ssse3"))) void BlendRows(const uint8_t* upper, const uint8_t* lower,
                                                int weight, int count, uint8_t* out)
{
    if (weight == 0) {
        std::memcpy(out, upper, static_cast<size_t>(count));
    } else {
        const __m128i weights =
            _mm_set1_epi16(static_cast<int16_t>((weight << 8) | (kWeightOne - weight)));
        const __m128i half = _mm_set1_epi16(kWeightOne / 2);
        int k = 0;
        for (; k + 16 <= count; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + k));
            __m128i low = _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), weights);
            __m128i high = _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), weights);
            low = _mm_srli_epi16(_mm_add_epi16(low, half), 6);
            high = _mm_srli_epi16(_mm_add_epi16(high, half), 6);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
        }
        for (; k < count; ++k)
            out[k] = static_cast<uint8_t>(
                (upper[k] * (kWeightOne - weight) + lower[k] * weight + kWeightOne / 2) >> 6);
    }
    std::memset(out + count, out[count - 1], kRowPad);
}

// Eight output pixels of a blended row: 64 times their value.
__attribute__((target("ssse3"))) inline __m128i Sample(const uint8_t* row,
                                                       const BilinearRgbScaler::Block& block)
{
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + block.base));
    const __m128i pick = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.pick));
    const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.weights));
    return _mm_maddubs_epi16(_mm_shuffle_epi8(source, pick), weights);
}

// 64-fold Y, U, V to a channel's eight bytes, in the low half.
__attribute__((target("ssse3"))) inline __m128i ToByte(__m128i sixteenths)
{
    const __m128i value = _mm_srai_epi16(_mm_adds_epi16(sixteenths, _mm_set1_epi16(8)), 4);
    return _mm_packus_epi16(value, value);
}

__attribute__((target("ssse3"))) void
ScaleSsse3(const PlanarPicture& source, uint8_t* out, int outStride, int sourceWidth, int width,
           int height, RgbLayout layout, const int16_t* coefficients,
           const std::vector<BilinearRgbScaler::Block>& lumaBlocks,
           const std::vector<BilinearRgbScaler::Block>& chromaBlocks,
           const std::vector<BilinearRgbScaler::RowPair>& lumaRows,
           const std::vector<BilinearRgbScaler::RowPair>& chromaRows, uint8_t* rowY, uint8_t* rowU,
           uint8_t* rowV)
{
    const int chromaWidth = (sourceWidth + 1) / 2;
    const __m128i luma = _mm_set1_epi16(coefficients[0]);
    const __m128i redV = _mm_set1_epi16(coefficients[1]);
    const __m128i greenU = _mm_set1_epi16(coefficients[2]);
    const __m128i greenV = _mm_set1_epi16(coefficients[3]);
    const __m128i blueU = _mm_set1_epi16(coefficients[4]);
    const __m128i black = _mm_set1_epi16(coefficients[5]);
    const __m128i grey = _mm_set1_epi16(128 * kWeightOne);
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xff));
    const int blockCount = static_cast<int>(lumaBlocks.size());
    int chromaDone = -1;
    for (int j = 0; j < height; ++j) {
        const BilinearRgbScaler::RowPair& lumaRow = lumaRows[static_cast<size_t>(j)];
        BlendRows(source.y + static_cast<std::ptrdiff_t>(lumaRow.first) * source.yStride,
                  source.y + static_cast<std::ptrdiff_t>(lumaRow.second) * source.yStride,
                  lumaRow.weight, sourceWidth, rowY);
        // Neighbouring output rows often share their chroma rows.
        const BilinearRgbScaler::RowPair& chromaRow = chromaRows[static_cast<size_t>(j)];
        const int chromaKey = chromaRow.first * kWeightOne + chromaRow.weight;
        if (chromaKey != chromaDone) {
            BlendRows(source.u + static_cast<std::ptrdiff_t>(chromaRow.first) * source.uStride,
                      source.u + static_cast<std::ptrdiff_t>(chromaRow.second) * source.uStride,
                      chromaRow.weight, chromaWidth, rowU);
            BlendRows(source.v + static_cast<std::ptrdiff_t>(chromaRow.first) * source.vStride,
                      source.v + static_cast<std::ptrdiff_t>(chromaRow.second) * source.vStride,
                      chromaRow.weight, chromaWidth, rowV);
            chromaDone = chromaKey;
        }
        uint8_t* line = out + static_cast<std::ptrdiff_t>(j) * outStride;
        for (int b = 0; b < blockCount; ++b) {
            const __m128i y = _mm_mulhrs_epi16(
                _mm_sub_epi16(Sample(rowY, lumaBlocks[static_cast<size_t>(b)]), black), luma);
            const __m128i u =
                _mm_sub_epi16(Sample(rowU, chromaBlocks[static_cast<size_t>(b)]), grey);
            const __m128i v =
                _mm_sub_epi16(Sample(rowV, chromaBlocks[static_cast<size_t>(b)]), grey);
            const __m128i red = ToByte(_mm_adds_epi16(y, _mm_mulhrs_epi16(v, redV)));
            const __m128i green = ToByte(_mm_subs_epi16(
                _mm_subs_epi16(y, _mm_mulhrs_epi16(u, greenU)), _mm_mulhrs_epi16(v, greenV)));
            const __m128i blue = ToByte(_mm_adds_epi16(y, _mm_mulhrs_epi16(u, blueU)));
            __m128i first, second, third, fourth;
            switch (layout) {
            case RgbLayout::Bgrx:
                first = blue, second = green, third = red, fourth = opaque;
                break;
            case RgbLayout::Rgbx:
                first = red, second = green, third = blue, fourth = opaque;
                break;
            case RgbLayout::Xrgb:
                first = opaque, second = red, third = green, fourth = blue;
                break;
            default: // Xbgr
                first = opaque, second = blue, third = green, fourth = red;
                break;
            }
            const __m128i pairsLow = _mm_unpacklo_epi8(first, second);
            const __m128i pairsHigh = _mm_unpacklo_epi8(third, fourth);
            const __m128i pixels0 = _mm_unpacklo_epi16(pairsLow, pairsHigh);
            const __m128i pixels1 = _mm_unpackhi_epi16(pairsLow, pairsHigh);
            uint8_t* at = line + static_cast<std::ptrdiff_t>(b) * 32;
            const int left = width - b * 8;
            if (left >= 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), pixels0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), pixels1);
            } else {
                alignas(16) uint8_t tail[32];
                _mm_store_si128(reinterpret_cast<__m128i*>(tail), pixels0);
                _mm_store_si128(reinterpret_cast<__m128i*>(tail + 16), pixels1);
                std::memcpy(at, tail, static_cast<size_t>(left) * 4);
            }
        }
    }
}

#endif

} // namespace

bool BilinearRgbScaler::Configure(int sourceWidth, int sourceHeight, int width, int height,
                                  YuvMatrix matrix, bool fullRange, RgbLayout layout)
{
    m_width = m_height = 0;
    if (!HasSsse3() || sourceWidth < 2 || sourceHeight < 2 || width < 1 || height < 1)
        return false;
    // Vertically too, at most half: beyond, rows between the two blended
    // would weigh nothing.
    if (height * 2 < sourceHeight)
        return false;
    const int chromaWidth = (sourceWidth + 1) / 2;
    const int chromaHeight = (sourceHeight + 1) / 2;
    if (!Blocks(sourceWidth, width, m_lumaBlocks) || !Blocks(chromaWidth, width, m_chromaBlocks))
        return false;
    m_lumaRows = RowPairs(sourceHeight, height);
    m_chromaRows = RowPairs(chromaHeight, height);

    // R = Y' + kr V', G = Y' - kgu U' - kgv V', B = Y' + kb U', from the
    // matrix's red and blue weights; studio-range values stretched to full.
    const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = matrix == YuvMatrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    // The products come out at a sixteenth of a level: each factor a
    // quarter of its value, as Q15.
    m_coefficients[0] = Q15(lumaScale / 4);
    m_coefficients[1] = Q15(2 * (1 - kr) * chromaScale / 4);
    m_coefficients[2] = Q15(2 * kb * (1 - kb) / kg * chromaScale / 4);
    m_coefficients[3] = Q15(2 * kr * (1 - kr) / kg * chromaScale / 4);
    m_coefficients[4] = Q15(2 * (1 - kb) * chromaScale / 4);
    m_coefficients[5] = static_cast<int16_t>(fullRange ? 0 : 16 * kWeightOne);

    m_rowY.assign(static_cast<size_t>(sourceWidth + kRowPad), 0);
    m_rowU.assign(static_cast<size_t>(chromaWidth + kRowPad), 0);
    m_rowV.assign(static_cast<size_t>(chromaWidth + kRowPad), 0);
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    m_layout = layout;
    m_width = width;
    m_height = height;
    return true;
}

void BilinearRgbScaler::Scale(const PlanarPicture& source, uint8_t* out, int outStride)
{
#ifdef PXW_HAVE_SSSE3_PATH
    if (!Configured())
        return;
    ScaleSsse3(source, out, outStride, m_sourceWidth, m_width, m_height, m_layout, m_coefficients,
               m_lumaBlocks, m_chromaBlocks, m_lumaRows, m_chromaRows, m_rowY.data(), m_rowU.data(),
               m_rowV.data());
#else
    (void)source;
    (void)out;
    (void)outStride;
#endif
}

} // namespace media
