// Replaces a small text file at once (write a temporary file, rename it), so
// readers in other processes see the old or the new text, never a mix. A
// file that already holds the text is left as it is.
#pragma once

#include <string>

namespace platform {

bool writeFileAtomically(const std::string& file, const std::string& text);

}  // namespace platform
