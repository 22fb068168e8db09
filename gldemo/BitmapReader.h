#pragma once

// Reader of Windows bitmaps (BMP files and bare device-independent bitmaps)
// delivering 24-bit RGB. It reads from memory and reports failures as codes;
// showing them to the operator is the caller's business.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded picture: width x height pixels, 3 bytes each (red, green, blue),
// rows packed end to end without filler, the bottom row of the picture first.
struct BitmapRGB {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

enum class BitmapError {
    None,
    CannotOpen,      // the file could not be opened or read
    UnknownFormat,   // not a bitmap, or a header size other than 12 or 40
    ConversionError, // inconsistent, truncated or unsupported contents
    OutOfMemory,     // the picture is larger than the reader will hold
};

struct BitmapLoad {
    BitmapError error = BitmapError::None;
    BitmapRGB bitmap; // empty unless error is None

    bool ok() const { return error == BitmapError::None; }
};

// The largest picture accepted: 16384 x 16384 pixels (768 MiB of RGB). Every
// buffer the reader allocates is bounded by this or by the input's size.
constexpr uint64_t kMaxBitmapPixels = uint64_t{16384} * 16384;

// Decodes `size` bytes at `data`. Never reads outside them. A picture of more
// than `maxPixels` pixels is refused as OutOfMemory before anything is
// allocated for it.
BitmapLoad LoadBitmapRGB(const uint8_t* data, size_t size, uint64_t maxPixels = kMaxBitmapPixels);

// Reads the whole file at `path` and decodes it; CannotOpen when the file
// cannot be read, OutOfMemory when it is too large to be a picture we hold.
BitmapLoad LoadBitmapRGBFile(const std::string& path, uint64_t maxPixels = kMaxBitmapPixels);
