/*
 * Bounds the NUL search by width, so a full field is never overrun.
 */
#include "platform/vcl/FieldText.h"

#include <cstring>

namespace vcl {

std::string FieldText(const void* field, size_t width) {
  const char* text = static_cast<const char*>(field);
  return std::string(text, ::strnlen(text, width));
}

}  // namespace vcl
