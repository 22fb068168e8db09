#pragma once

// Text from outside (addresses from the sources file, what cameras and
// libraries say) made fit for one line of the log, of stderr or of a tile's
// strip: nothing in it can act on a terminal (erase a line, move the cursor,
// set a title, reorder what follows) and one field cannot make a line of
// any length.

#include <cstddef>
#include <string>
#include <string_view>

// `text` with every character that a terminal or a text viewer would act on
// instead of showing written in a visible form, everything else (printable
// UTF-8 included) unchanged:
//   - C0 controls (U+0000..U+001F, tab, CR and LF too) and DEL as "\x1b";
//   - bytes that are not UTF-8 (a stray continuation byte, a lead byte
//     without its continuation, an overlong form, a surrogate, past
//     U+10FFFF) as "\xff", each byte on its own;
//   - the C1 controls (U+0080..U+009F, NEL among them), the line and
//     paragraph separators U+2028/U+2029, and the invisible format
//     characters that reorder or hide text (bidirectional marks,
//     embeddings, overrides and isolates, zero-width characters, the byte
//     order mark, interlinear annotation, tag characters) as "\u2028" or
//     "\U000e0001".
// The backslash itself stays as it is, so escaping twice changes nothing and
// paths keep their look.
std::string EscapeControls(std::string_view text);

// True when `text` is well-formed UTF-8 throughout (no stray continuation
// byte, no sequence cut short, no overlong form, surrogate or code point past
// U+10FFFF).
bool IsUtf8(std::string_view text);

// Bytes a field of outside text may take in a line.
constexpr size_t kLogFieldCap = 300;

// EscapeControls(text), cut to at most `cap` bytes where it is longer,
// between two characters, ending in "…[<size of text> bytes, cut]" (the
// marker within the cap).
std::string LogField(std::string_view text, size_t cap = kLogFieldCap);
