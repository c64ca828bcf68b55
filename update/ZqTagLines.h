#pragma once

#include <functional>
#include <string>
#include <string_view>

// Tagged text files (update information, remote version file) are read in
// pieces of at most 1023 bytes, each ending after a line end when one comes
// sooner, so a very long line is scanned as several pieces. The last piece is
// read whether or not it ends in a line end. False when the file cannot be opened.
bool ZQ_ForEachTagLine(const std::string& path, const std::function<void(std::string_view piece)>& onPiece);

// The text between the first openTag of the piece and the first closeTag of
// the piece, taken only when that closing tag begins after the opening tag.
bool ZQ_TagValueInLine(std::string_view piece, std::string_view openTag, std::string_view closeTag,
                       std::string& value);
