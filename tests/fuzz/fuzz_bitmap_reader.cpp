// libFuzzer target for the texture bitmap reader: any input must give a
// picture or an error, never a read outside the input nor a crash.
#include "gldemo/BitmapReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A smaller cap than the program's keeps every run fast; the checks
    // before allocating are the same.
    constexpr uint64_t kMaxPixels = uint64_t{1} << 16;
    const BitmapLoad load = LoadBitmapRGB(data, size, kMaxPixels);
    if (load.ok()) {
        const BitmapRGB& bitmap = load.bitmap;
        if (bitmap.width <= 0 || bitmap.height <= 0 ||
            static_cast<uint64_t>(bitmap.width) * static_cast<uint64_t>(bitmap.height) >
                kMaxPixels ||
            bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 3)
            std::abort();
    } else if (!load.bitmap.pixels.empty()) {
        std::abort();
    }
    return 0;
}
