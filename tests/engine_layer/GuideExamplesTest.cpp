// The examples of docs/writing-a-game.md that build layers inside layers, read from the guide and
// run as they stand: every layer they make is there (on the screen once their transitions are
// over), and nothing is logged.
#include "tests/engine_layer/LayerTagFixture.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::layertest {

namespace {

// The guide's indented code blocks, each without its indent.
std::vector<std::string> GuideCodeBlocks()
{
    std::ifstream in(std::string(VORDANE_FIXTURES) + "/../../docs/writing-a-game.md");
    std::vector<std::string> blocks;
    std::string block;
    bool inBlock = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("    ", 0) == 0 || (inBlock && line.empty())) {
            block += (line.empty() ? line : line.substr(4)) + "\n";
            inBlock = true;
        } else if (inBlock) {
            blocks.push_back(block);
            block.clear();
            inBlock = false;
        }
    }
    if (inBlock) {
        blocks.push_back(block);
    }
    return blocks;
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern); match != std::sregex_iterator();
         ++match) {
        found.push_back((*match)[1].str());
    }
    return found;
}

} // namespace

class GuideExamplesTest : public LayerTagTest {
protected:
    // The node at a dotted path of the shown page, or null.
    std::shared_ptr<CLayerSet> Shown(const std::string& path)
    {
        std::shared_ptr<CLayerSet> node = Stage().m_rootLayer;
        std::stringstream names(path);
        std::string name;
        while (node && std::getline(names, name, '.')) {
            const auto found = node->GetFrontChildren().find(name);
            node = found == node->GetFrontChildren().end() ? nullptr : found->second;
        }
        return node;
    }
};

TEST_F(GuideExamplesTest, LayersInsideLayersAreAllShown)
{
    const std::regex nested(R"(\[lyc id=([^\s\]]+\.[^\s\]]+))");
    const std::regex made(R"(\[lyc id=([^\s\]]+))");
    const std::regex pictures(R"(file=(image/[^\s\]]+))");
    std::vector<std::string> examples;
    for (const std::string& block : GuideCodeBlocks()) {
        if (!Matches(block, nested).empty()) {
            examples.push_back(block);
        }
    }
    ASSERT_FALSE(examples.empty()) << "the guide's examples were not found";
    // Errors and warnings only: a trace line would quote the examples' own words.
    CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 2);
    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        m_engine.reset();
        m_log.clear();
        uint32_t colour = 0xFF204060u;
        const std::vector<std::string> named = Matches(example, pictures);
        for (const std::string& picture : std::set<std::string>(named.begin(), named.end())) {
            WritePng(picture, *SolidSurface(16, 16, colour));
            colour += 0x00202020u;
        }
        RunScript(example);
        for (int frame = 0; frame < 120; ++frame) {
            Frame();
        }
        // An example without a transition builds the next screen only.
        const bool shows = example.find("[trans ") != std::string::npos;
        for (const std::string& id : Matches(example, made)) {
            EXPECT_TRUE(shows ? Shown(id) : Node(id)) << id;
        }
        EXPECT_EQ(std::vector<std::string>{}, LogLinesWith("。")) << LogText();
    }
}

} // namespace vordane::layertest
