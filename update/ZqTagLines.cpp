/*
 * Reads a text file byte by byte into bounded pieces, hands each to a callback, and can cut the
 * text between two tags out of one piece; a value whose tags fall into different pieces is not
 * found.
 */
#include "update/ZqTagLines.h"

#include "foundation/ZqFileIo.h"

#include <cstdio>
#include <memory>

bool ZQ_ForEachTagLine(const std::string& path, const std::function<void(std::string_view piece)>& onPiece)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(ZqOpenRegularFileStream(path), &std::fclose);
    if (!file)
        return false;
    constexpr std::size_t kPieceBytes = 1023;
    std::string piece;
    piece.reserve(kPieceBytes);
    int c;
    while ((c = std::getc(file.get())) != EOF) {
        piece.push_back(static_cast<char>(c));
        if (c == '\n' || piece.size() == kPieceBytes) {
            // The view points into the one reused buffer, so a callback must copy what it wants to
            // keep.
            onPiece(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        onPiece(piece);
    return true;
}

bool ZQ_TagValueInLine(std::string_view piece, std::string_view openTag, std::string_view closeTag,
                       std::string& value)
{
    const auto open = piece.find(openTag);
    const auto close = piece.find(closeTag);
    // With a 3-byte openTag found at 2, a closeTag at 5 gives an empty value and true.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + openTag.size())
        return false;
    const auto start = open + openTag.size();
    value.assign(piece.substr(start, close - start));
    return true;
}
