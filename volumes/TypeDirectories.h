// The five type directories of a volume, named once. Every transfer walks the table in its
// order; each import makes a new volume's type directories in an order of its own, which it
// writes where it makes the volume and which is checked against the table as the program is
// compiled, so that no import leaves one out, names one twice or spells one anew.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The type directories of a volume, in the order every transfer visits them.
inline constexpr const char* TypeDirectories[5] = {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"};

// Whether a name is one of the type directories.
constexpr bool IsTypeDirectory(std::string_view name) {
  for (const char* type : TypeDirectories)
    if (name == type) return true;
  return false;
}

// An order in which to make a volume's type directories: each of them once. Given as a list
// of five names; any other list does not compile.
class TypeOrder {
 public:
  consteval TypeOrder(const char* a, const char* b, const char* c, const char* d, const char* e)
      : names_{a, b, c, d, e} {
    for (const char* type : TypeDirectories) {
      size_t seen = 0;
      for (const char* name : names_) seen += std::string_view(name) == type ? 1 : 0;
      if (seen != 1) throw "a type order names each type directory once";
    }
  }
  const char* const* begin() const { return names_.data(); }
  const char* const* end() const { return names_.data() + names_.size(); }

 private:
  std::array<const char*, 5> names_;
};
