#include "base/LogText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Invisible characters of the format class that change how the text around
// them is shown: on a terminal they reorder or hide what follows.
bool IsHiddenFormat(uint32_t cp)
{
    return cp == 0x061C ||                                    // Arabic letter mark
           cp == 0x180E ||                                    // Mongolian vowel separator
           (cp >= 0x200B && cp <= 0x200F) ||                  // zero-width characters, LRM, RLM
           (cp >= 0x2028 && cp <= 0x202E) ||                  // separators, embeddings, overrides
           (cp >= 0x2060 && cp <= 0x206F) ||                  // word joiner, invisibles, isolates
           cp == 0xFEFF ||                                    // byte order mark
           (cp >= 0xFFF9 && cp <= 0xFFFB) ||                  // interlinear annotation
           cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F); // tags
}

void AppendByteEscape(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

void AppendCodePointEscape(std::string& out, uint32_t cp)
{
    char text[12];
    if (cp <= 0xFFFF)
        std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(cp));
    else
        std::snprintf(text, sizeof text, "\\U%08x", static_cast<unsigned>(cp));
    out += text;
}

// The length of the well-formed UTF-8 sequence of two or more bytes at
// `at`, with its code point; 0 when the bytes there are not one.
size_t DecodeSequence(std::string_view text, size_t at, uint32_t& cp)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    // The range of the second byte, narrower after some leads: that is
    // what rules out overlong forms, surrogates and code points past
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    return length;
}

// Appends the shown form of the character at `at` to `out`; returns the
// number of bytes of `text` it took.
size_t AppendShown(std::string& out, std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        if (lead < 0x20 || lead == 0x7F)
            AppendByteEscape(out, lead);
        else
            out += static_cast<char>(lead);
        return 1;
    }
    uint32_t cp = 0;
    const size_t length = DecodeSequence(text, at, cp);
    if (length == 0) {
        AppendByteEscape(out, lead);
        return 1;
    }
    if ((cp >= 0x80 && cp <= 0x9F) || IsHiddenFormat(cp))
        AppendCodePointEscape(out, cp);
    else
        out.append(text.data() + at, length);
    return length;
}

} // namespace

std::string EscapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();)
        at += AppendShown(out, text, at);
    return out;
}

bool IsUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        uint32_t cp = 0;
        const size_t length = DecodeSequence(text, at, cp);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string LogField(std::string_view text, size_t cap)
{
    std::string marker = "\xE2\x80\xA6[" + std::to_string(text.size()) + " bytes, cut]";
    if (marker.size() > cap)
        marker.clear();
    std::string out;
    out.reserve(std::min(text.size(), cap) + 8);
    // Where `out` may end so that the marker still fits: the end of the
    // last whole character that leaves room for it.
    size_t fitsWithMarker = 0;
    for (size_t at = 0; at < text.size();) {
        at += AppendShown(out, text, at);
        if (out.size() + marker.size() <= cap)
            fitsWithMarker = out.size();
        if (out.size() > cap) {
            out.resize(fitsWithMarker);
            return out + marker;
        }
    }
    return out;
}
