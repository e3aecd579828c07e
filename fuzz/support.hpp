// What the fuzz targets share: a world set up once per process, reset per
// input, and the checks every input must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simworld.h"

namespace fuzz {

// Once per process: a root folder of its own and an empty plug-in folder.
void setUp();
// setUp, and the plug-in linked into the target registered under its name,
// its resource file found in the plug-in's source folder.
void setUpPlugin(const char* name, SimwPluginMain main);
// The host an input meets, from one byte of it: the code page (65001, 1252,
// 932) and one host variant of each family, so that the inputs cover every
// answer the interface leaves open without a run per variant.
void chooseHost(uint8_t choice);
// Per input, first: the world as endInput left it, with the demo vault (the
// first input loads it); every few thousand inputs the local files the
// copy-outs wrote are cleared away.
void beginInput();
// Per input, last: the checks of checkInvariants, then the world reset, so
// that an input frees what it allocated. libFuzzer runs an input that ends
// with more allocations than releases a second time, to look for a leak:
// an input that leaves its trace to the next one would be run twice.
void endInput();
// The input's lines, at most maxLines of at most maxLength bytes each.
std::vector<std::string> lines(const uint8_t* data, size_t size, size_t maxLines, size_t maxLength);
// A session line the targets may run: key-ins and the directives that set up
// vault answers and faults, never one that would take minutes.
bool acceptable(const std::string& line);
// Aborts (a finding) when the host saw something no plug-in may cause
// (invariants.hpp, which the fault matrix holds too), naming each.
void checkInvariants();
// Runs one session line and checks the promise of every refusal: a line the
// session reader refuses changes nothing and shows nothing.
void runLine(const std::string& line);

}  // namespace fuzz
