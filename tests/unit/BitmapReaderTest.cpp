/*
 * Checks the bitmap reader against a corpus of files: accepted pictures are compared with
 * reference PPMs, and damaged ones must give the expected error. Tests read a corpus file into a
 * byte vector, often change header fields in place with Put16 and Put32, and pass the bytes to
 * LoadBitmapRGB through Load. Two tables drive the parameterized suites, and the corpus table also
 * feeds the truncation and random-damage tests. Results hold three bytes a pixel with the bottom
 * row first, so the comparison with a PPM flips the rows.
 */
#include "gldemo/BitmapReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The corpus comes from scripts/make-bitmap-corpus: bitmaps written by
// ImageMagick or by the script, and each accepted one decoded by ImageMagick
// into a binary PPM (top row first).

namespace {

using Bytes = std::vector<uint8_t>;

std::string CorpusPath(const std::string& name)
{
    // Without the variable, paths are relative to the working directory, so the tests must then be
    // started from the source root.
    const char* root = std::getenv("PXW_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/unit/data/bitmaps/" + name;
}

Bytes ReadCorpus(const std::string& name)
{
    std::ifstream in(CorpusPath(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ppm {
    int width = 0;
    int height = 0;
    Bytes rgb; // top row first
};

// Reads the one PPM form the corpus uses: binary P6 with 8-bit channels and no comment lines in
// the header.
Ppm ReadPpm(const std::string& name)
{
    std::ifstream in(CorpusPath(name), std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general would also swallow leading pixel bytes that happen to have values such as 10 or 32.
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxValue, 255);
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    EXPECT_TRUE(in) << name;
    return ppm;
}

BitmapLoad Load(const Bytes& bytes, uint64_t maxPixels = kMaxBitmapPixels)
{
    return LoadBitmapRGB(bytes.data(), bytes.size(), maxPixels);
}

// Writes least significant byte first, as bitmap headers store numbers: 100000 (0x000186A0)
// becomes A0 86 01 00. The offset is not checked, so the caller must keep offset + 3 inside the
// vector.
void Put32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(Bytes& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

struct CorpusCase {
    const char* file;
    const char* expected; // the PPM ImageMagick decoded
    int tolerance;        // largest channel difference allowed
};

// GoogleTest prints a parameter through this operator when it finds one beside the type, so a
// failure names the file rather than dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const CorpusCase& c)
{
    return os << c.file;
}

// Every depth and compression the two headers allow, both row orders, bare
// bitmaps. ImageMagick widens a 6-bit channel by shifting (full scale 252),
// we by repeating its bits (full scale 255): the 5-6-5 files allow that.
const CorpusCase kCorpus[] = {
    {"rgb24_100x60.bmp", "rgb24_100x60.ppm", 0},
    {"rgb24.bmp", "rgb24.ppm", 0},
    {"pal8.bmp", "pal8.ppm", 0},
    {"pal4.bmp", "pal4.ppm", 0},
    {"pal1.bmp", "pal1.ppm", 0},
    {"rle8.bmp", "rle8.ppm", 0},
    {"rle8_skips.bmp", "rle8_skips.ppm", 0},
    {"rle4.bmp", "rle4.ppm", 0},
    {"rgb16.bmp", "rgb16.ppm", 0},
    {"rgb32.bmp", "rgb32.ppm", 0},
    {"bitfields16_565.bmp", "bitfields16_565.ppm", 3},
    {"bitfields16_bgr555.bmp", "bitfields16_bgr555.ppm", 0},
    {"bitfields32_rgbx.bmp", "bitfields32_rgbx.ppm", 0},
    {"topdown24.bmp", "topdown24.ppm", 0},
    {"topdown8.bmp", "topdown8.ppm", 0},
    {"topdown16_565.bmp", "topdown16_565.ppm", 3},
    {"core24.bmp", "core24.ppm", 0},
    {"core8.bmp", "core8.ppm", 0},
    {"core4.bmp", "core4.ppm", 0},
    {"core1.bmp", "core1.ppm", 0},
    {"bare8.dib", "pal8.ppm", 0},
    {"barecore4.dib", "core4.ppm", 0},
};

class BitmapCorpus : public ::testing::TestWithParam<CorpusCase> {};

} // namespace

TEST_P(BitmapCorpus, MatchesImageMagickPixelForPixel)
{
    const CorpusCase& c = GetParam();
    const BitmapLoad load = Load(ReadCorpus(c.file));
    // Fatal checks come first: the loop below indexes both buffers by the loaded size, so a failed
    // load or a differing size must end the test before it.
    ASSERT_TRUE(load.ok()) << static_cast<int>(load.error);
    const Ppm expected = ReadPpm(c.expected);
    const BitmapRGB& got = load.bitmap;
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    ASSERT_EQ(got.pixels.size(), static_cast<size_t>(got.width) * got.height * 3);

    int mismatches = 0;
    const size_t rowBytes = static_cast<size_t>(got.width) * 3;
    // Reporting stops after five bad rows, and the break below leaves a row at its first bad
    // channel, so a wholly wrong picture gives five messages and not thousands.
    for (int y = 0; y < got.height && mismatches < 5; ++y) {
        // Ours is bottom row first, the PPM top row first.
        const uint8_t* ours = got.pixels.data() + static_cast<size_t>(y) * rowBytes;
        // In a picture 45 rows high, our row 0 is compared with PPM row 44 and our row 44 with PPM
        // row 0.
        const uint8_t* theirs = expected.rgb.data() + (got.height - 1 - y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) {
            if (std::abs(int(ours[i]) - int(theirs[i])) > c.tolerance) {
                ADD_FAILURE() << "row " << y << " from the bottom, pixel " << i / 3 << " channel "
                              << i % 3 << ": " << int(ours[i]) << " vs " << int(theirs[i]);
                ++mismatches;
                break;
            }
        }
    }
}

// Each table entry becomes a test of its own, named by its index, so one failing file does not
// hide the others.
INSTANTIATE_TEST_SUITE_P(Corpus, BitmapCorpus, ::testing::ValuesIn(kCorpus));

TEST(BitmapReader, Rows100PixelsWideAre300BytesWithoutSkew)
{
    // 100 pixels take 300 bytes, already a multiple of four, so the rows in the file carry no
    // padding; a reader that added some would shift each following row.
    const BitmapLoad load = Load(ReadCorpus("rgb24_100x60.bmp"));
    ASSERT_TRUE(load.ok());
    EXPECT_EQ(load.bitmap.width, 100);
    EXPECT_EQ(load.bitmap.height, 60);
    EXPECT_EQ(load.bitmap.pixels.size(), 100u * 60u * 3u);
}

TEST(BitmapReader, TopDownAndBottomUpGiveTheSamePicture)
{
    const BitmapLoad up = Load(ReadCorpus("rgb24.bmp"));
    const BitmapLoad down = Load(ReadCorpus("topdown24.bmp"));
    ASSERT_TRUE(up.ok());
    ASSERT_TRUE(down.ok());
    EXPECT_EQ(up.bitmap.height, down.bitmap.height);
    EXPECT_EQ(up.bitmap.pixels, down.bitmap.pixels);
}

TEST(BitmapReader, OtherHeaderSizesAreAnUnknownFormat)
{
    EXPECT_EQ(Load(ReadCorpus("v4_108.bmp")).error, BitmapError::UnknownFormat);
    EXPECT_EQ(Load(ReadCorpus("v5_124.bmp")).error, BitmapError::UnknownFormat);
    // The accepted sizes are 12 and 40, so their neighbours are tried. The largest value would
    // wrap a 32-bit sum with the header's offset.
    for (uint32_t size : {0u, 11u, 13u, 39u, 41u, 64u, 0xFFFFFFFFu}) {
        Bytes bytes = ReadCorpus("rgb24.bmp");
        Put32(bytes, 14, size);
        EXPECT_EQ(Load(bytes).error, BitmapError::UnknownFormat) << size;
    }
    // Without "BM" the first four bytes are taken as a bare bitmap's header size; "hell" is
    // neither 12 nor 40.
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_EQ(Load(text).error, BitmapError::UnknownFormat);
    EXPECT_EQ(Load(Bytes{}).error, BitmapError::UnknownFormat);
    // A null pointer with a non-zero length must be refused before the first byte is read.
    EXPECT_EQ(LoadBitmapRGB(nullptr, 100).error, BitmapError::UnknownFormat);
}

TEST(BitmapReader, MissingFileCannotBeOpened)
{
    EXPECT_EQ(LoadBitmapRGBFile(CorpusPath("no-such-file.bmp")).error, BitmapError::CannotOpen);
    // On Linux a directory can be opened for reading and fails only when it is read, so a
    // successful open alone proves nothing.
    EXPECT_EQ(LoadBitmapRGBFile(CorpusPath("")).error, BitmapError::CannotOpen); // a directory
    EXPECT_TRUE(LoadBitmapRGBFile(CorpusPath("pal4.bmp")).ok());
}

namespace {

// One change to a good file and the error it must cause. The change is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct Mutation {
    const char* name;
    const char* file;
    void (*apply)(Bytes&);
    BitmapError expected;
};

std::ostream& operator<<(std::ostream& os, const Mutation& m)
{
    return os << m.name;
}

// Offsets in a file with a 40-byte header: 10 pixel offset, 14 header size,
// 18 width, 22 height, 28 bit count, 30 compression, 34 image size, 46 colours used.
const Mutation kMutations[] = {
    {"zero width", "rgb24.bmp", [](Bytes& b) { Put32(b, 18, 0); }, BitmapError::ConversionError},
    {"negative width", "rgb24.bmp", [](Bytes& b) { Put32(b, 18, uint32_t(-69)); },
     BitmapError::ConversionError},
    {"zero height", "rgb24.bmp", [](Bytes& b) { Put32(b, 22, 0); }, BitmapError::ConversionError},
    {"more rows than data", "rgb24.bmp", [](Bytes& b) { Put32(b, 22, 46); },
     BitmapError::ConversionError},
    {"wider than data", "rgb24.bmp", [](Bytes& b) { Put32(b, 18, 100000); },
     BitmapError::ConversionError},
    {"too large to hold", "rgb24.bmp",
     [](Bytes& b) {
         // 400 million pixels would need 1.2 GB. The file is also far too short for them, so the
         // expected error shows that the size cap is tested before the amount of data.
         Put32(b, 18, 20000);
         Put32(b, 22, 20000);
     },
     BitmapError::OutOfMemory},
    {"most negative height", "rgb24.bmp", [](Bytes& b) { Put32(b, 22, 0x80000000u); },
     BitmapError::OutOfMemory},
    {"largest width and height", "rgb24.bmp",
     [](Bytes& b) {
         // The product must be formed in 64 bits: in 32 bits, 0x7FFFFFFF squared wraps to 1 and
         // would pass any cap.
         Put32(b, 18, 0x7FFFFFFFu);
         Put32(b, 22, 0x7FFFFFFFu);
     },
     BitmapError::OutOfMemory},
    {"bit count 7", "rgb24.bmp", [](Bytes& b) { Put16(b, 28, 7); }, BitmapError::ConversionError},
    {"bit count 0", "rgb24.bmp", [](Bytes& b) { Put16(b, 28, 0); }, BitmapError::ConversionError},
    {"embedded JPEG", "rgb24.bmp", [](Bytes& b) { Put32(b, 30, 4); }, BitmapError::ConversionError},
    {"unknown compression", "rgb24.bmp", [](Bytes& b) { Put32(b, 30, 0x12345678); },
     BitmapError::ConversionError},
    {"8-bit run length at 24 bits", "rgb24.bmp", [](Bytes& b) { Put32(b, 30, 1); },
     BitmapError::ConversionError},
    {"bit fields at 24 bits", "rgb24.bmp", [](Bytes& b) { Put32(b, 30, 3); },
     BitmapError::ConversionError},
    {"4-bit run length at 8 bits", "rle8.bmp", [](Bytes& b) { Put32(b, 30, 2); },
     BitmapError::ConversionError},
    {"top-down run length", "rle8.bmp", [](Bytes& b) { Put32(b, 22, uint32_t(-45)); },
     BitmapError::ConversionError},
    {"run length longer than the file", "rle8.bmp",
     [](Bytes& b) { Put32(b, 34, static_cast<uint32_t>(b.size())); }, BitmapError::ConversionError},
    {"run length without end marker", "rle8.bmp",
     [](Bytes& b) {
         // Cuts off the two-byte end marker. The image size is cleared as well, because the old
         // value would now reach past the file and be refused for that reason instead.
         b.resize(b.size() - 2);
         Put32(b, 34, 0);
     },
     BitmapError::ConversionError},
    {"more colours than the depth allows", "pal8.bmp", [](Bytes& b) { Put32(b, 46, 257); },
     BitmapError::ConversionError},
    {"palette past the end", "pal8.bmp", [](Bytes& b) { b.resize(14 + 40 + 100); },
     BitmapError::ConversionError},
    {"pixel offset past the end", "rgb24.bmp", [](Bytes& b) { Put32(b, 10, 1u << 30); },
     BitmapError::ConversionError},
    {"pixel offset inside the header", "rgb24.bmp", [](Bytes& b) { Put32(b, 10, 20); },
     BitmapError::ConversionError},
    {"mask with a gap", "bitfields16_565.bmp", [](Bytes& b) { Put32(b, 54, 0xF0F0); },
     BitmapError::ConversionError},
    {"core header at 16 bits", "core24.bmp", [](Bytes& b) { Put16(b, 24, 16); },
     BitmapError::ConversionError},
    {"core header zero width", "core24.bmp", [](Bytes& b) { Put16(b, 18, 0); },
     BitmapError::ConversionError},
};

class BitmapMutation : public ::testing::TestWithParam<Mutation> {};

} // namespace

TEST_P(BitmapMutation, IsRefusedWithItsMessage)
{
    const Mutation& m = GetParam();
    Bytes bytes = ReadCorpus(m.file);
    // The untouched file must load, otherwise the refusal below could have a cause other than the
    // mutation.
    ASSERT_TRUE(Load(bytes).ok());
    m.apply(bytes);
    const BitmapLoad load = Load(bytes);
    EXPECT_EQ(load.error, m.expected);
    // A refused bitmap must not hand back partly decoded pixels.
    EXPECT_TRUE(load.bitmap.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Inconsistent, BitmapMutation, ::testing::ValuesIn(kMutations));

TEST(BitmapReader, ThePixelCapIsCheckedBeforeAllocating)
{
    const Bytes bytes = ReadCorpus("rle8.bmp"); // 69 x 45
    // The cap is inclusive: 69 x 45 is 3105 pixels, which a cap of 3105 admits and one of 3104
    // refuses.
    EXPECT_TRUE(Load(bytes, 69 * 45).ok());
    EXPECT_EQ(Load(bytes, 69 * 45 - 1).error, BitmapError::OutOfMemory);
}

TEST(BitmapReader, HugeRunLengthPictureWithTinyStreamIsRefusedByTheCap)
{
    // A valid stream that only says "end": the picture would be all palette entry 0.
    Bytes bytes = ReadCorpus("rle8.bmp");
    // The pixel offset, least significant byte first. Its top byte is left out, which is enough
    // for a file under 16 MB.
    const uint32_t pixels = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16);
    // Keeps the headers and palette and drops the old stream; the bytes 0, 1 appended next are the
    // run-length code for end of bitmap.
    bytes.resize(pixels);
    bytes.push_back(0);
    bytes.push_back(1);
    // The image size has to match the new two-byte stream.
    Put32(bytes, 34, 2);
    // Proves the short stream valid at the original size, so that only the new width and height
    // can cause the refusal below. Run-length data puts no lower bound on the stream for a given
    // picture, so missing data cannot stop it.
    EXPECT_TRUE(Load(bytes).ok());
    Put32(bytes, 18, 20000);
    Put32(bytes, 22, 20000);
    EXPECT_EQ(Load(bytes).error, BitmapError::OutOfMemory);
}

// Every prefix of every corpus file: the right message and no read past the
// end (run under AddressSanitizer, a stray read aborts the test).
TEST(BitmapReader, EveryTruncationIsAConversionError)
{
    for (const CorpusCase& c : kCorpus) {
        const Bytes whole = ReadCorpus(c.file);
        // Tells files with a "BM" file header from bare bitmaps, which start with the info header
        // and are recognised by its size field.
        const bool fileHeader = whole.size() >= 2 && whole[0] == 'B' && whole[1] == 'M';
        // rle8_skips.bmp carries two bytes after its stream that it does not need.
        const size_t needed =
            std::string(c.file) == "rle8_skips.bmp" ? whole.size() - 2 : whole.size();
        for (size_t length = 0; length < needed; ++length) {
            // A fresh copy of exactly this length, so its allocation ends where the prefix does;
            // passing a shorter length over the whole file would hide a stray read.
            const Bytes prefix(whole.begin(), whole.begin() + length);
            const BitmapLoad load = Load(prefix);
            // Until the format can be recognised the error is UnknownFormat: "BM" takes two bytes
            // and a bare header's size field four. So "B" alone is unknown, "BM" is a conversion
            // error, and a bare bitmap changes over at four bytes.
            const BitmapError expected = length < (fileHeader ? 2u : 4u)
                                             ? BitmapError::UnknownFormat
                                             : BitmapError::ConversionError;
            if (load.error != expected) {
                ADD_FAILURE() << c.file << " cut to " << length << " bytes gave error "
                              << static_cast<int>(load.error);
                // One report per file is enough, as the longer prefixes would often fail in the
                // same way.
                break;
            }
        }
    }
}

// Random damage to headers and pixels must never crash nor read outside the
// input; any outcome is fine otherwise.
TEST(BitmapReader, RandomDamageNeverCrashes)
{
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (const CorpusCase& c : kCorpus) {
        const Bytes whole = ReadCorpus(c.file);
        for (int round = 0; round < 200; ++round) {
            Bytes damaged = whole;
            // One to eight bytes are overwritten. About three in four fall within the first 80,
            // which in a file with a 40-byte info header are its 54 header bytes and the 26 after
            // them.
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                // Mostly the headers and palette, where damage matters most.
                const size_t limit =
                    (random() % 4 == 0) ? damaged.size() : std::min<size_t>(damaged.size(), 80);
                damaged[random() % limit] = static_cast<uint8_t>(random());
            }
            // About a third of the rounds also cut the file, possibly to nothing.
            if (random() % 3 == 0)
                damaged.resize(random() % damaged.size());
            // The lower cap of 4194304 pixels holds a picture to 12 MiB, so a damaged width or
            // height cannot make the rounds slow or exhaust memory.
            const BitmapLoad load = Load(damaged, 1u << 22);
            if (load.ok()) {
                // Damage may still leave a loadable bitmap; its buffer must then match the size it
                // reports, or callers would read past the end.
                EXPECT_EQ(load.bitmap.pixels.size(),
                          static_cast<size_t>(load.bitmap.width) * load.bitmap.height * 3);
            }
        }
    }
}
