// The class library's general exception: a message text, nothing else. Qt-free, so the
// layers below the windows can raise it without a widget toolkit.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace vcl
