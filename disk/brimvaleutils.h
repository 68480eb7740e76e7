// Small text, number and A3k path helpers. An A3k path names an object on the sampler
// disk: partition path (H:S:P), volume, type directory and item, joined by backslashes.
// All functions are pure, on 8-bit strings.
#pragma once

#include <cstdint>
#include <string>

// S without blanks and control characters, except inside single-quoted stretches.
std::string StripUnprintable(const std::string& S);
// The text before the first Sub, or S when Sub is absent.
std::string StrBefore(const std::string& S, const std::string& Sub);
// The text after the first Sub (at most 255 characters), or "" when Sub is absent.
std::string StrAfter(const std::string& S, const std::string& Sub);
// S padded with blanks on the right to N characters; unchanged when longer than N.
std::string PadRight(const std::string& S, int32_t N);
// The first N characters of S.
std::string TruncateStr(const std::string& S, uint16_t N);

bool IsA3kPath(const std::string& S);
// Parts 2, 3 and 4 of a valid A3k path; "" for anything else.
std::string A3kPathVolume(const std::string& S);
std::string A3kPathType(const std::string& S);
std::string A3kPathItem(const std::string& S);

// X with its four bytes in reverse order: the sampler disk is big-endian, the PC is not.
int32_t SwapLong(int32_t X);
void ReplaceChar(char From, char To, std::string& S);
// A byte count for people: "N byte(s)", "N Kb(s)", "N Mb(s)", "N Gb(s)", " - " below 0.
std::string SizeToStr(int32_t N);
