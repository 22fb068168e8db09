#include "app/LicenseText.h"

std::vector<std::string> ReadLicensePieces(std::istream& in, size_t maxPiece)
{
    std::vector<std::string> pieces;
    std::string piece;
    char c;
    while (in.get(c)) {
        piece.push_back(c);
        if (c == '\n' || piece.size() >= maxPiece) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}
