#include "gldemo/BitmapReader.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

// Layout of what we accept (all numbers little-endian):
//   optional file header, 14 bytes: "BM", file size, 2 reserved words, offset of the pixels;
//   information header, 40 bytes (BITMAPINFOHEADER) or core header, 12 bytes (BITMAPCOREHEADER);
//   with BI_BITFIELDS after a 40-byte header: three 32-bit masks, red, green, blue;
//   palette: 4-byte entries (B, G, R, 0) after a 40-byte header, 3-byte ones after a core header;
//   pixels: rows bottom-up (top-down when a 40-byte header's height is negative), each padded
//   to a multiple of 4 bytes, or a run-length stream for BI_RLE8 / BI_RLE4.
// Every offset and size below is computed in 64 bits and checked against the input before use.

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

class Input {
  public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint64_t size() const { return m_size; }
    bool has(uint64_t offset, uint64_t count) const
    {
        return offset <= m_size && count <= m_size - offset;
    }
    // Callers check has() first.
    const uint8_t* at(uint64_t offset) const { return m_data + offset; }
    uint16_t u16(uint64_t offset) const
    {
        return static_cast<uint16_t>(m_data[offset] | (m_data[offset + 1] << 8));
    }
    uint32_t u32(uint64_t offset) const
    {
        return static_cast<uint32_t>(m_data[offset]) |
               (static_cast<uint32_t>(m_data[offset + 1]) << 8) |
               (static_cast<uint32_t>(m_data[offset + 2]) << 16) |
               (static_cast<uint32_t>(m_data[offset + 3]) << 24);
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// One colour channel of a 16- or 32-bit pixel: where its bits are and how
// many. A channel of fewer than 8 bits is widened by repeating its bits, so
// that all ones is 255; a wider one keeps its top 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    uint8_t extract(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        const uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<uint8_t>(v >> (bits - 8));
        uint32_t out = 0;
        for (int pos = 8; pos > 0;) {
            pos -= bits;
            out |= pos >= 0 ? v << pos : v >> -pos;
        }
        return static_cast<uint8_t>(out);
    }
};

bool MakeChannel(uint32_t mask, Channel& channel)
{
    channel = Channel{};
    channel.mask = mask;
    if (mask == 0)
        return true;
    while (((mask >> channel.shift) & 1u) == 0)
        ++channel.shift;
    const uint32_t bits = mask >> channel.shift;
    while (channel.bits < 32 && ((bits >> channel.bits) & 1u) != 0)
        ++channel.bits;
    // Gaps inside a mask mean nothing sensible.
    return channel.bits == 32 || (bits >> channel.bits) == 0;
}

struct Dib {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // rows, always positive
    bool topDown = false;
    uint32_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    std::array<Channel, 3> channels; // red, green, blue for 16 and 32 bits
    std::array<Rgb, 256> palette{};  // entries past the stored ones stay black
    uint64_t pixelOffset = 0;
};

BitmapError ReadHeader(const Input& in, uint64_t dibStart, Dib& dib)
{
    if (!in.has(dibStart, 4))
        return BitmapError::UnknownFormat;
    dib.headerSize = in.u32(dibStart);
    if (dib.headerSize != kCoreHeaderSize && dib.headerSize != kInfoHeaderSize)
        return BitmapError::UnknownFormat;
    if (!in.has(dibStart, dib.headerSize))
        return BitmapError::ConversionError;

    if (dib.headerSize == kCoreHeaderSize) {
        dib.width = in.u16(dibStart + 4);
        dib.height = in.u16(dibStart + 6);
        dib.bitCount = in.u16(dibStart + 10);
        if (dib.bitCount != 1 && dib.bitCount != 4 && dib.bitCount != 8 && dib.bitCount != 24)
            return BitmapError::ConversionError;
    } else {
        dib.width = static_cast<int32_t>(in.u32(dibStart + 4));
        const int64_t height = static_cast<int32_t>(in.u32(dibStart + 8));
        dib.topDown = height < 0;
        dib.height = height < 0 ? -height : height;
        dib.bitCount = in.u16(dibStart + 14);
        dib.compression = in.u32(dibStart + 16);
        dib.sizeImage = in.u32(dibStart + 20);
        dib.colorsUsed = in.u32(dibStart + 32);
        const uint32_t bpp = dib.bitCount;
        bool valid = false;
        switch (dib.compression) {
        case kRgb:
            valid = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
            break;
        case kRle8:
            valid = bpp == 8 && !dib.topDown;
            break;
        case kRle4:
            valid = bpp == 4 && !dib.topDown;
            break;
        case kBitFields:
            valid = bpp == 16 || bpp == 32;
            break;
        default: // embedded JPEG or PNG and anything newer
            break;
        }
        if (!valid)
            return BitmapError::ConversionError;
    }
    if (dib.width <= 0 || dib.height <= 0)
        return BitmapError::ConversionError;
    return BitmapError::None;
}

BitmapError ReadMasks(const Input& in, uint64_t offset, Dib& dib)
{
    uint32_t masks[3];
    if (dib.compression == kBitFields) {
        if (!in.has(offset, 12))
            return BitmapError::ConversionError;
        for (int i = 0; i < 3; ++i)
            masks[i] = in.u32(offset + 4 * i);
    } else if (dib.bitCount == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    for (int i = 0; i < 3; ++i)
        if (!MakeChannel(masks[i], dib.channels[i]))
            return BitmapError::ConversionError;
    return BitmapError::None;
}

// Reads the palette at `offset` and returns its size in bytes through `bytes`.
// `roomBeforePixels` is the gap the file header leaves before the pixels, or
// 0 when unknown.
BitmapError ReadPalette(const Input& in, uint64_t offset, uint64_t roomBeforePixels, Dib& dib,
                        uint64_t& bytes)
{
    const bool core = dib.headerSize == kCoreHeaderSize;
    const uint64_t entrySize = core ? 3 : 4;
    uint64_t entries = dib.colorsUsed;
    if (dib.bitCount <= 8) {
        const uint64_t full = uint64_t{1} << dib.bitCount;
        if (entries == 0)
            entries = full;
        if (entries > full)
            return BitmapError::ConversionError;
        // Some writers of core-header files store fewer entries and say so
        // only through the pixel offset.
        if (core && roomBeforePixels != 0 && roomBeforePixels / entrySize < entries)
            entries = roomBeforePixels / entrySize;
    }
    bytes = entries * entrySize;
    if (!in.has(offset, bytes))
        return BitmapError::ConversionError;
    if (dib.bitCount <= 8) {
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* p = in.at(offset + i * entrySize);
            dib.palette[i] = Rgb{p[2], p[1], p[0]};
        }
    }
    return BitmapError::None;
}

BitmapError Allocate(const Dib& dib, BitmapRGB& out)
{
    try {
        out.pixels.assign(static_cast<size_t>(dib.width * dib.height * 3), 0);
    } catch (const std::bad_alloc&) {
        return BitmapError::OutOfMemory;
    } catch (const std::length_error&) {
        return BitmapError::OutOfMemory;
    }
    out.width = static_cast<int32_t>(dib.width);
    out.height = static_cast<int32_t>(dib.height);
    return BitmapError::None;
}

void Put(uint8_t* dst, Rgb c)
{
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
}

void DecodeRow(const Dib& dib, const uint8_t* src, uint8_t* dst)
{
    const int64_t w = dib.width;
    switch (dib.bitCount) {
    case 1:
        for (int64_t x = 0; x < w; ++x)
            Put(dst + 3 * x, dib.palette[(src[x >> 3] >> (7 - (x & 7))) & 1]);
        break;
    case 4:
        for (int64_t x = 0; x < w; ++x)
            Put(dst + 3 * x, dib.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
        break;
    case 8:
        for (int64_t x = 0; x < w; ++x)
            Put(dst + 3 * x, dib.palette[src[x]]);
        break;
    case 16:
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[2 * x] | (src[2 * x + 1] << 8);
            Put(dst + 3 * x, Rgb{dib.channels[0].extract(p), dib.channels[1].extract(p),
                                 dib.channels[2].extract(p)});
        }
        break;
    case 24:
        for (int64_t x = 0; x < w; ++x)
            Put(dst + 3 * x, Rgb{src[3 * x + 2], src[3 * x + 1], src[3 * x]});
        break;
    case 32:
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* s = src + 4 * x;
            const uint32_t p = static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) |
                               (static_cast<uint32_t>(s[2]) << 16) |
                               (static_cast<uint32_t>(s[3]) << 24);
            Put(dst + 3 * x, Rgb{dib.channels[0].extract(p), dib.channels[1].extract(p),
                                 dib.channels[2].extract(p)});
        }
        break;
    }
}

BitmapError DecodeUncompressed(const Input& in, const Dib& dib, BitmapRGB& out)
{
    const uint64_t stride = (static_cast<uint64_t>(dib.width) * dib.bitCount + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(dib.height);
    // pixelOffset <= size was checked by the caller; divide rather than
    // multiply so that no product can overflow.
    if (rows > (in.size() - dib.pixelOffset) / stride)
        return BitmapError::ConversionError;
    if (const BitmapError e = Allocate(dib, out); e != BitmapError::None)
        return e;
    const uint64_t outStride = static_cast<uint64_t>(dib.width) * 3;
    for (uint64_t row = 0; row < rows; ++row) {
        const uint64_t outRow = dib.topDown ? rows - 1 - row : row;
        DecodeRow(dib, in.at(dib.pixelOffset + row * stride),
                  out.pixels.data() + outRow * outStride);
    }
    return BitmapError::None;
}

// Run-length streams: pairs (count, value) paint `count` pixels; a zero count
// escapes to end of line (0), end of picture (1), a move right and up (2, dx,
// dy) or a literal run of `value` pixels padded to an even byte count.
// Pixels the stream skips keep palette entry 0; pixels painted outside the
// picture are dropped. A stream that ends without its end-of-picture marker
// is truncated.
BitmapError DecodeRunLength(const Input& in, const Dib& dib, BitmapRGB& out)
{
    const bool rle4 = dib.compression == kRle4;
    uint64_t end = in.size();
    if (dib.pixelOffset > end)
        return BitmapError::ConversionError;
    if (dib.sizeImage != 0) {
        if (!in.has(dib.pixelOffset, dib.sizeImage))
            return BitmapError::ConversionError;
        end = dib.pixelOffset + dib.sizeImage;
    }
    if (const BitmapError e = Allocate(dib, out); e != BitmapError::None)
        return e;
    const uint64_t width = static_cast<uint64_t>(dib.width);
    const uint64_t height = static_cast<uint64_t>(dib.height);
    for (uint64_t i = 0; i < width * height; ++i)
        Put(out.pixels.data() + 3 * i, dib.palette[0]);

    uint64_t x = 0, y = 0;
    auto paint = [&](unsigned index) {
        if (x < width && y < height)
            Put(out.pixels.data() + 3 * (y * width + x), dib.palette[index]);
        ++x;
    };
    uint64_t pos = dib.pixelOffset;
    while (pos + 2 <= end) {
        const unsigned count = *in.at(pos);
        const unsigned value = *in.at(pos + 1);
        pos += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                paint(rle4 ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1:
            return BitmapError::None;
        case 2:
            if (pos + 2 > end)
                return BitmapError::ConversionError;
            x += *in.at(pos);
            y += *in.at(pos + 1);
            pos += 2;
            break;
        default: {
            const uint64_t bytes = rle4 ? (value + 1) / 2 : value;
            const uint64_t padded = (bytes + 1) & ~uint64_t{1};
            if (pos + padded > end)
                return BitmapError::ConversionError;
            const uint8_t* literal = in.at(pos);
            for (unsigned i = 0; i < value; ++i)
                paint(rle4 ? ((i & 1) ? literal[i / 2] & 15 : literal[i / 2] >> 4) : literal[i]);
            pos += padded;
            break;
        }
        }
    }
    return BitmapError::ConversionError;
}

BitmapError Decode(const Input& in, uint64_t maxPixels, BitmapRGB& out)
{
    uint64_t dibStart = 0;
    uint64_t pixelOffsetFromFile = 0;
    if (in.has(0, 2) && in.at(0)[0] == 'B' && in.at(0)[1] == 'M') {
        if (!in.has(0, kFileHeaderSize + 4))
            return BitmapError::ConversionError;
        dibStart = kFileHeaderSize;
        pixelOffsetFromFile = in.u32(10);
    }

    Dib dib;
    if (const BitmapError e = ReadHeader(in, dibStart, dib); e != BitmapError::None)
        return e;
    if (static_cast<uint64_t>(dib.width) * static_cast<uint64_t>(dib.height) > maxPixels)
        return BitmapError::OutOfMemory;

    uint64_t offset = dibStart + dib.headerSize;
    if (dib.bitCount >= 16) {
        if (const BitmapError e = ReadMasks(in, offset, dib); e != BitmapError::None)
            return e;
        if (dib.compression == kBitFields)
            offset += 12;
    }
    const uint64_t room = pixelOffsetFromFile > offset ? pixelOffsetFromFile - offset : 0;
    uint64_t paletteBytes = 0;
    if (const BitmapError e = ReadPalette(in, offset, room, dib, paletteBytes);
        e != BitmapError::None)
        return e;
    // The file header's offset wins; a zero there (seen from careless
    // writers) and bare bitmaps mean the pixels follow the palette.
    dib.pixelOffset = pixelOffsetFromFile != 0 ? pixelOffsetFromFile : offset + paletteBytes;
    if (dib.pixelOffset < offset || dib.pixelOffset > in.size())
        return BitmapError::ConversionError;

    if (dib.compression == kRle8 || dib.compression == kRle4)
        return DecodeRunLength(in, dib, out);
    return DecodeUncompressed(in, dib, out);
}

} // namespace

BitmapLoad LoadBitmapRGB(const uint8_t* data, size_t size, uint64_t maxPixels)
{
    BitmapLoad result;
    if (data == nullptr)
        size = 0;
    result.error = Decode(Input(data, size), maxPixels, result.bitmap);
    if (!result.ok())
        result.bitmap = BitmapRGB{};
    return result;
}

BitmapLoad LoadBitmapRGBFile(const std::string& path, uint64_t maxPixels)
{
    BitmapLoad result;
    // Directories, pipes and devices are no picture files (reading a pipe
    // could also block).
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        result.error = BitmapError::CannotOpen;
        return result;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.error = BitmapError::CannotOpen;
        return result;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    if (length < 0 || !file) {
        result.error = BitmapError::CannotOpen;
        return result;
    }
    // Nothing we accept needs more than 4 bytes a pixel plus headers and a
    // palette; a larger file is not a picture we would hold.
    const uint64_t largest = maxPixels * 4 + (uint64_t{1} << 20);
    if (static_cast<uint64_t>(length) > largest) {
        result.error = BitmapError::OutOfMemory;
        return result;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        result.error = BitmapError::OutOfMemory;
        return result;
    }
    if (length > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        result.error = BitmapError::CannotOpen;
        return result;
    }
    return LoadBitmapRGB(bytes.data(), bytes.size(), maxPixels);
}
