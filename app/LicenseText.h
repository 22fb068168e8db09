#pragma once

#include <string>
#include <string_view>
#include <vector>

// The licence file's bytes as UTF-8 text, decoded as a whole: kept as they
// are when the whole file is UTF-8, else read as Latin-1 (one character per
// byte), so that no character is decoded from half of its bytes.
std::string LicenseTextAsUtf8(std::string_view bytes);

// UTF-8 text cut into the pieces the dialog appends: line by line, each piece
// at most `maxPiece` characters and keeping its line end, so a longer line
// arrives in several pieces that together are the whole line. Pieces end on
// character boundaries.
std::vector<std::string> SplitLicensePieces(std::string_view utf8Text, size_t maxPiece = 4999);
