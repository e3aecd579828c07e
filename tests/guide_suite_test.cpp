// The guide's golden-suite examples are what hostsim prints: each block of
// docs/hostsim.md marked <!-- files NAME --> lays out files ("==> PATH <=="
// and the file's lines after it), and each block marked <!-- run NAME -->
// holds commands ("$ build/native/bin/hostsim ARGS", as typed from the top
// of the tree) with what each prints, played in a folder holding those files.
// The time a suite took is the one thing that may differ.
#include <map>
#include <regex>
#include <sstream>

#include "hostsim_support.hpp"

using namespace vbtest;
namespace fs = std::filesystem;

namespace {

std::string normalTimes(const std::string& text) {
    return std::regex_replace(text, std::regex(" in [0-9]+\\.[0-9]{2} s: "), " in 0.00 s: ");
}

// The words of a command as a shell splits a simple one.
std::vector<std::string> words(const std::string& command) {
    std::vector<std::string> out;
    std::istringstream in(command);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

TEST(Guide, EverySuiteExamplePrintsWhatTheGuideShows) {
    const std::string guide = guideText();
    const auto files = guideBlocks(guide, "files"), runs = guideBlocks(guide, "run");
    ASSERT_FALSE(runs.empty()) << "no suite example read from the guide";
    for (const auto& [name, lines] : runs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(files.count(name));
        TempDir dir;
        std::string path, content;
        auto flush = [&] {
            if (!path.empty()) writeFile(dir / path, content);
            content.clear();
        };
        std::smatch m;
        for (const auto& l : files.at(name)) {
            if (std::regex_match(l, m, std::regex("==> (.*) <=="))) {
                flush();
                path = m[1];
            } else {
                content += l + "\n";
            }
        }
        flush();
        ScopedCurrentDir here(dir / "");
        // Each command, then what it prints up to the next command.
        for (size_t i = 0; i < lines.size();) {
            ASSERT_EQ(lines[i].rfind("$ build/native/bin/hostsim ", 0), 0u) << lines[i];
            std::vector<std::string> args = words(lines[i].substr(2));
            args.erase(args.begin());
            std::string shown;
            for (++i; i < lines.size() && lines[i].rfind("$ ", 0) != 0; ++i) shown += lines[i] + "\n";
            while (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\n\n") == 0) shown.pop_back();
            Result r = vbtest::hostsim(args);
            EXPECT_EQ(normalTimes(r.out + r.err), normalTimes(shown)) << lines[i - 1];
        }
    }
}

}  // namespace
