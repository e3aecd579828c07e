// The guide's recipes are what hostsim prints: every session block of
// docs/hostsim.md marked <!-- session NAME --> is played on the demo vault,
// and its transcript must be the block marked <!-- transcript NAME -->.
#include <map>

#include "hostsim_support.hpp"

using namespace vbtest;

namespace {

// A block's lines as one text.
std::map<std::string, std::string> texts(const std::map<std::string, std::vector<std::string>>& blocks) {
    std::map<std::string, std::string> out;
    for (const auto& [name, lines] : blocks) {
        std::string& text = out[name];
        for (const auto& l : lines) text += l + "\n";
    }
    return out;
}

TEST(Guide, EveryRecipePrintsWhatTheGuideShows) {
    const std::string guide = guideText();
    const auto sessions = texts(guideBlocks(guide, "session")), transcripts = texts(guideBlocks(guide, "transcript"));
    ASSERT_FALSE(sessions.empty()) << "no recipe read from the guide";
    EXPECT_EQ(sessions.size(), transcripts.size());
    for (const auto& [name, session] : sessions) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(transcripts.count(name));
        EXPECT_FALSE(session.empty()) << "a recipe whose block was not read";
        TempDir dir;
        writeFile(dir / "recipe.session", session);
        Result r = vbtest::hostsim({"--root", dir.str("root"), dir.str("recipe.session")});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, transcripts.at(name));
    }
}

}  // namespace
