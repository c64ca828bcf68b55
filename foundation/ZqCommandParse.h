#pragma once

#include <string>
#include <vector>

// Text and number-text helpers of the forms. "Trimmed" here means bytes 0-32
// removed at both ends.

// Cuts the part after the last delimiter off text into token (without a
// delimiter the whole text). False only for an empty text.
bool ZQ_SplitOffLastToken(std::string& text, std::string& token, const std::string& delimiter, bool trim);

// Cuts the part before the first delimiter off text into token.
bool ZQ_SplitOffFirstToken(std::string& text, std::string& token, const std::string& delimiter, bool trim);

// Replaces every occurrence, left to right, never searching inside an inserted
// replacement; returns the count.
int ZQ_ReplaceAllText(std::string& text, const std::string& search, const std::string& replacement);

// The path without one trailing '/' (or '\'). The leading '/' is the root and stays.
std::string ZQ_StripOuterSlashes(std::string path);

// Adds every non-empty "\n"-separated piece of text to list, in order.
void ZQ_TextToLines(std::vector<std::string>& list, std::string text);

// Trimmed, without one final '.', without any quotes, trimmed again.
std::string ZQ_CleanItemText(std::string text);

// Splits a command line into the program's folder, name and extension and the
// arguments: the program is the longest leading run of words that names an
// existing file; without one the whole line is taken as the program.
void ZQ_SplitCommandLine(const std::string& commandLine, std::string& folder, std::string& name,
                         std::string& extension, std::string& arguments);

// "1.50kb", "500b", "3.00gb"; a negative size is ">2gb". With inParentheses
// the text is " (...)". Numbers in the "C" locale.
std::string ZQ_FileSizeToText(double size, bool inParentheses);

// "2000ms", "2.00s", "2.50min", "2.00hr".
std::string ZQ_DurationToShortText(double seconds);

// "250 frames (10.00s at 25.00 frames/sec)"; without a usable rate (0,
// negative or not a number) only "250 frames".
std::string ZQ_FrameCountText(int frames, double framesPerSecond, bool withRate);
