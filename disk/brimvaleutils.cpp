/*
 * Cuts, pads and formats short strings and takes sampler paths apart. The path functions rest on
 * StrBefore and StrAfter: CountParts walks a string with StrAfter to validate it, and the part
 * getters validate first, then peel parts off from the left. No state is kept, so calls may come
 * in any order.
 */
#include "disk/brimvaleutils.h"

namespace {

// Parts of S separated by Sep, counted as the path test counts them: a final separator
// adds no part.
int CountParts(const std::string& S, const std::string& Sep) {
  int count = 0;
  for (std::string t = S; !t.empty(); t = StrAfter(t, Sep)) ++count;
  return count;
}

// What follows the volume: the type directory and the item, or "" when absent.
std::string AfterVolume(const std::string& S) {
  // For "0:3:1\VOL\P\X" the first cut leaves "VOL\P\X", the second "P\X".
  std::string t = StrAfter(S, "\\");
  if (!t.empty()) t = StrAfter(t, "\\");
  return t;
}

}  // namespace

std::string StripUnprintable(const std::string& S) {
  std::string result;
  bool quoting = false;
  for (size_t i = 0; i < S.size(); ++i) {
    auto c = static_cast<unsigned char>(S[i]);
    if (quoting || (c >= 33 && c <= 126)) result += S[i];
    // The toggle follows the append, so blanks are kept from the character after the opening
    // quote; a quote right after a backslash does not toggle.
    if (c == '\'' && (i == 0 || S[i - 1] != '\\')) quoting = !quoting;
  }
  return result;
}

std::string StrBefore(const std::string& S, const std::string& Sub) {
  // An empty Sub counts as absent: find would match it at 0, and CountParts would never reach the
  // empty string.
  size_t pos = Sub.empty() ? std::string::npos : S.find(Sub);
  return pos == std::string::npos ? S : S.substr(0, pos);
}

std::string StrAfter(const std::string& S, const std::string& Sub) {
  size_t pos = Sub.empty() ? std::string::npos : S.find(Sub);
  return pos == std::string::npos ? std::string() : S.substr(pos + Sub.size(), 255);
}

std::string PadRight(const std::string& S, int32_t N) {
  if (N < 0 || S.size() >= static_cast<size_t>(N)) return S;
  return S + std::string(static_cast<size_t>(N) - S.size(), ' ');
}

std::string TruncateStr(const std::string& S, uint16_t N) { return S.substr(0, N); }

bool IsA3kPath(const std::string& S) { return CountParts(S, "\\") == 4 && CountParts(S, ":") == 3; }

std::string A3kPathVolume(const std::string& S) {
  if (!IsA3kPath(S)) return "";
  std::string t = StrAfter(S, "\\");
  return t.empty() ? "" : StrBefore(t, "\\");
}

std::string A3kPathType(const std::string& S) {
  if (!IsA3kPath(S)) return "";
  std::string t = AfterVolume(S);
  return t.empty() ? "" : StrBefore(t, "\\");
}

std::string A3kPathItem(const std::string& S) {
  if (!IsA3kPath(S)) return "";
  std::string t = AfterVolume(S);
  return t.empty() ? "" : StrAfter(t, "\\");
}

int32_t SwapLong(int32_t X) {
  auto u = static_cast<uint32_t>(X);
  // The shifts are unsigned so that no sign bits are dragged in: 0x11223344 becomes 0x44332211.
  return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

void ReplaceChar(char From, char To, std::string& S) {
  for (char& c : S)
    if (c == From) c = To;
}

std::string SizeToStr(int32_t N) {
  if (N < 0) return " - ";
  if (N < 1024) return std::to_string(N) + " byte(s)";
  // Integer division rounds down: 1536 gives "1 Kb(s)".
  if (N < 1048576) return std::to_string(N / 1024) + " Kb(s)";
  if (N < 1073741824) return std::to_string(N / 1048576) + " Mb(s)";
  return std::to_string(N / 1073741824) + " Gb(s)";
}
