// The Windows rules for local names and path texts, on every platform: a
// name compares without case, a component's trailing dots and blanks are
// dropped, and the reserved device names (CON, NUL, COM1, ... with any
// extension) name no file. Pure functions of their text, for the walkers
// (walker.hpp) and the key-ins' paths alike.
#pragma once

#include <string>

namespace sim {

bool isSep(char c);  // '\\' or '/'
// A local name as Windows compares it: upper case (for the letters of the
// Latin, Greek and Cyrillic alphabets; a name in other letters compares as
// written).
std::string foldedName(const std::string& name);
// A component as Windows reads it: its trailing dots and blanks dropped.
std::string windowsComponent(std::string c);
// Whether a component names a device rather than a file (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9 with any extension and blanks before it: "AUX.txt", "nul .dgn").
bool reservedDeviceName(const std::string& component);
// A character Windows refuses in a file or folder name: < > : " / \ | ? *
// and the control characters.
bool refusedInWindowsName(char c);

}  // namespace sim
