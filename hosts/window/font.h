#pragma once
// The font file that comes with the program.

#include <string>

namespace window {

// The font beside the program (in a build) or where the installation keeps it; empty when there
// is none.
std::string installedfont();

} // namespace window
