// The guide's recipes are what hostsim prints: every session block of
// docs/hostsim.md marked <!-- session NAME --> is played on the demo vault,
// and its transcript must be the block marked <!-- transcript NAME -->.
#include <fstream>
#include <map>
#include <sstream>

#include "hostsim_support.hpp"

using namespace vbtest;

namespace {

// The indented block that follows each marker of the kind given, by name.
std::map<std::string, std::string> blocks(const std::string& guide, const std::string& kind) {
    std::map<std::string, std::string> out;
    const std::string marker = "<!-- " + kind + " ";
    for (size_t at = guide.find(marker); at != std::string::npos; at = guide.find(marker, at + 1)) {
        size_t nameEnd = guide.find(" -->", at);
        std::string name = guide.substr(at + marker.size(), nameEnd - at - marker.size());
        std::istringstream rest(guide.substr(guide.find('\n', at) + 1));
        std::string line, text;
        while (std::getline(rest, line) && line.rfind("    ", 0) == 0) text += line.substr(4) + "\n";
        out[name] = text;
    }
    return out;
}

TEST(Guide, EveryRecipePrintsWhatTheGuideShows) {
    std::ifstream in(std::string(VB_SOURCE_DIR) + "/docs/hostsim.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto sessions = blocks(text.str(), "session"), transcripts = blocks(text.str(), "transcript");
    ASSERT_FALSE(sessions.empty()) << "no recipe read from the guide";
    EXPECT_EQ(sessions.size(), transcripts.size());
    for (const auto& [name, session] : sessions) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(transcripts.count(name));
        TempDir dir;
        writeFile(dir / "recipe.session", session);
        Result r = vbtest::hostsim({"--root", dir.str("root"), dir.str("recipe.session")});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, transcripts.at(name));
    }
}

}  // namespace
