// A JUnit XML report of a golden suite, as CI servers read it.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct CaseReport {
    std::string name;     // the session's name
    double seconds = 0;   // the time it took to play and compare
    bool passed = false;
    std::string message;  // why it did not pass: one line
    std::string detail;   // the diff, or what hostsim wrote to standard error
    bool error = false;   // not passed for want of a verdict: it could not be played
};

// One <testsuite> named suiteName holding a <testcase> per session, each
// one that did not pass with a <failure> (its transcript is not the expected
// one) or an <error> (it could not be played), with its message and its
// detail as the element's text. Texts that
// XML cannot hold (control characters, bytes that are no UTF-8) are written
// escaped as the transcript shows them (\xHH).
std::string junitReport(const std::string& suiteName, const std::vector<CaseReport>& cases, double seconds);

}  // namespace hostsim
