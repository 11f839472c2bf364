#include "support/errno_text.h"

#include <string.h>

namespace vantrel {

std::string ErrnoText(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace vantrel
