// The simulated host that drives the world: its plug-in loader, its key-in
// processor and the session lines (key-ins and directives) that a script,
// a test or a user gives it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "world.hpp"

namespace sim {

// The key-in processor (keyins.cpp) and the plug-in loader (loader.cpp).

// Runs one key-in and every key-in it causes, in order. Returns false when the
// chain of sent key-ins did not end.
bool runKeyin(const std::string& line, bool echo);
// "load NAME WORDS...": the first load of NAME calls its QelMain, a later
// one its reload hook.
void loadKeyin(const std::vector<std::string>& words);
// False when no plug-in of that name is loaded.
bool unloadPlugin(const std::string& name);
void unloadAll();
void openDocument(VxId project, VxId document, const std::string& fileName, int arg);

// At the end of a session: a warning event for each .on handler that never
// ran and is not marked optional (a misspelt macro name makes a handler that
// does nothing); how many. Each is named once.
int warnHandlersThatNeverRan();

// A fresh world: plug-ins unloaded, then the world's own reset.
void resetWorld();

// What went wrong in the host itself while a session line ran (a plug-in
// that did not load, the unload of one that is not loaded), kept until the
// line has run: the line then reports it as its error. A reset forgets it.
void hostFailed(const std::string& what);
std::vector<std::string> takeHostFailures();

// Session lines (session.cpp). Each returns an error text for a bad line;
// the check changes nothing, so a whole script can be checked before it runs.
struct Words;
using Action = std::function<void()>;
// Whether a directive's line shows in the transcript (". NAME WORDS").
enum class InTranscript { Shown, Hidden };
// One directive: its name, whether it shows, its words after the name (its
// forms apart by " | "), what it does, and the reader that turns a line into
// its action or returns "usage" (null for a second usage line of a directive
// that has two).
struct DirectiveInfo {
    const char* name;
    InTranscript shown;
    const char* usage;
    const char* meaning;
    std::string (*parse)(const Words&, Action&);
};
const DirectiveInfo* directivesBegin();
const DirectiveInfo* directivesEnd();
// runSessionLine also returns what failed in the host while a sound line ran.
std::string runSessionLine(const std::string& line);
std::string checkSessionLine(const std::string& line);

}  // namespace sim
