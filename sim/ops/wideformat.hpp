// The formatting of the swprintf the host lends its plug-ins: ISO C's
// conversions over 16-bit wide text, the same on every build (the C
// library's own vswprintf works in 32-bit units natively).
#pragma once

#include <cstdarg>
#include <optional>

#include "codepage.hpp"

namespace sim {

// The whole text format and args make, in UTF-16 units: %ls and %lc take
// wide text, %s and %c narrow text in the host's code page (codePage), the
// rest as the C library formats them. nullopt for what ISO C calls an
// encoding error or an unknown conversion (%n included: nothing is written
// through an argument).
std::optional<WideText> formatWide(int codePage, const WideChar* format, va_list args);

}  // namespace sim
