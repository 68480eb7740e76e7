// The text of a fixed-width character field, as the sampler's objects, its directory entries,
// the floppy directory and the archive store their names: padded with NULs, or filling the
// whole width without one. One home, so that every reader of such a field stops at the same
// byte. Qt-free.
#pragma once

#include <cstddef>
#include <string>

namespace vcl {

// The bytes of the field at `field` up to its first NUL, at most `width` of them; every other
// byte (blanks and bytes above 127 included) as it is.
std::string FieldText(const void* field, size_t width);

}  // namespace vcl
