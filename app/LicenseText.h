#pragma once

#include <istream>
#include <string>
#include <vector>

// The licence text as the dialog appends it: line by line, each piece at most
// `maxPiece` characters and keeping its line end, so a longer line arrives in
// several pieces that together are the whole line.
std::vector<std::string> ReadLicensePieces(std::istream& in, size_t maxPiece = 4999);
