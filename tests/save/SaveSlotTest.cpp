#include "tests/save/SaveDataFixture.h"

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "tests/support/StandInName.h"

namespace vordane::test {
namespace {

std::string Describe(const CScriptBlock& block)
{
    std::string text = block.GetTagName() + "@" + std::to_string(block.GetLine());
    for (const auto& param : block.GetParams()) {
        text += " " + param.first + "=" + param.second;
    }
    return text;
}

std::vector<std::string> Describe(const std::vector<CScriptBlock>& blocks)
{
    std::vector<std::string> texts;
    for (const CScriptBlock& block : blocks) {
        texts.push_back(Describe(block));
    }
    return texts;
}

CScriptBlock Block(const std::string& tag, const std::map<std::string, std::string>& params, int line = 3)
{
    CScriptBlock block(tag, line);
    for (const auto& param : params) {
        block.GetParams()[param.first] = param.second;
    }
    return block;
}

// Everything the save data records, in one comparable text.
std::string DescribeRecords(CSaveData& saveData)
{
    std::string text;
    auto blocks = [&text](const char* label, const CSaveData::BlockListMap& map) {
        for (const auto& entry : map) {
            for (const std::string& block : Describe(entry.second)) {
                text += std::string(label) + "[" + entry.first + "] " + block + "\n";
            }
        }
    };
    auto singles = [&text](const char* label, const CSaveData::BlockMap& map) {
        for (const auto& entry : map) {
            text += std::string(label) + "[" + entry.first + "] " + Describe(entry.second) + "\n";
        }
    };
    blocks("page", saveData.GetPageTags());
    for (const auto& entry : saveData.GetPageTweenStarts()) {
        // A start without a run of its own ran whole.
        const auto found = saveData.GetPageTweenRuns().find(entry.first);
        const std::vector<uint32_t> runs =
            found != saveData.GetPageTweenRuns().end() ? found->second : std::vector<uint32_t>();
        for (std::size_t i = 0; i < entry.second.size(); ++i) {
            text += "tweens[" + entry.first + "] " + std::to_string(entry.second[i].second) + " before " +
                std::to_string(entry.second[i].first) + " ran " + std::to_string(i < runs.size() ? runs[i] : 0) + "\n";
        }
    }
    for (const auto& entry : saveData.GetPageStartFonts()) {
        for (const CFontProperty& font : entry.second) {
            text += "font[" + entry.first + "] " + font.face + " " + std::to_string(font.size) + " "
                    + std::to_string(font.color) + "\n";
        }
    }
    singles("startprohibit", saveData.GetPageStartProhibit());
    singles("prohibit", saveData.GetPageProhibit());
    singles("startindent", saveData.GetPageStartIndent());
    singles("indent", saveData.GetPageIndent());
    blocks("layer", saveData.GetLayerRecords());
    // The order a load replays them in, the gone layers' among them, and what each read.
    std::vector<CSaveData::CReplayedRecord> replayed;
    if (saveData.ListReplay(replayed)) {
        for (const auto& entry : saveData.GetLayerRecords()) {
            for (const CScriptBlock& block : entry.second) {
                replayed.emplace_back();
                replayed.back().block = block;
            }
        }
    }
    for (const CSaveData::CReplayedRecord& record : replayed) {
        text += "replayed " + Describe(record.block) + " gone " + std::to_string(record.gone) + " read " +
            std::to_string(record.source) + "\n";
    }
    for (const CSaveData::CGoneLayer& gone : saveData.GetGoneLayers()) {
        text += "gone[" + gone.name + "] " + std::to_string(gone.records.size()) + " records\n";
    }
    singles("se", saveData.GetSoundLoops());
    text += "music " + std::to_string(saveData.IsMusicLoop()) + " " + Describe(saveData.GetMusicLoopTag()) + "\n";
    return text;
}

void FillRecords(CSaveData& saveData)
{
    saveData.GetPageTags()[""] = {Block("print", {{"data", "Hello"}}, 10), Block("rt", {}, 11)};
    saveData.GetPageTags()["msg2"] = {Block("font", {{"size", "30"}}, 12)};
    saveData.GetPageTweenStarts()[""] = {
        {1, CSaveData::TWEEN_START_IN}, {2, CSaveData::TWEEN_START_NONE}, {2, CSaveData::TWEEN_START_SHOW}};
    saveData.GetPageTweenStarts()["msg2"] = {{0, CSaveData::TWEEN_START_SHOW}};
    saveData.GetPageTweenRuns()[""] = {250, CSaveData::kTweensFinished, 0};
    CFontProperty font;
    font.face = "Gothic";
    font.size = 30;
    font.color = 0xFF8000;
    saveData.GetPageStartFonts()[""] = {CFontProperty(), font};
    saveData.GetPageStartProhibit()[""] = Block("prohibit", {{"head", "!?"}});
    saveData.GetPageProhibit()["msg2"] = Block("prohibit", {{"foot", "("}});
    saveData.GetPageStartIndent()[""] = Block("indent", {{"open", "「"}});
    saveData.GetPageIndent()[""] = Block("indent", {{"close", "」"}});
    // Made in another order than their names': fg's edit reads bg between bg's two records.
    saveData.SetLayerRecord("fg", Block("lyc", {{"id", "fg"}, {"file", "b.png"}}));
    saveData.SetLayerRecord("bg", Block("lyc", {{"id", "bg"}, {"file", "a.png"}}));
    saveData.AppendLayerRecord("fg", Block("lyedit", {{"id", "fg"}, {"mode", "blend"}, {"src", "bg"}}));
    saveData.AppendLayerRecord("bg", Block("lyprop", {{"id", "bg"}, {"alpha", "128"}}));
    // A stamp blended into bg, then deleted: kept as a gone layer.
    saveData.SetLayerRecord("stamp", Block("lyc", {{"id", "stamp"}, {"file", "c.png"}}));
    saveData.AppendLayerRecord("bg", Block("lyedit", {{"id", "bg"}, {"mode", "blend"}, {"src", "stamp"}}));
    saveData.EraseLayerRecords("stamp");
    saveData.GetSoundLoops()["rain"] = Block("seplay", {{"id", "rain"}, {"loop", "1"}});
    saveData.SetMusicLoop(true);
    saveData.GetMusicLoopTag() = Block("splay", {{"file", "bgm01"}, {"loop", "1"}});
}

TEST_F(SaveDataTest, ASlotBringsBackTheEngineStateAndTheRecordedTags)
{
    m_host.variables->SetInt("g.cleared", 1);
    m_saveData->SaveSystemData(true);
    // Changed after the last store: the slot must not carry global data.
    m_host.variables->SetInt("g.cleared", 2);
    m_host.variables->SetInt("hp", 10);
    m_host.engineText = "at block 7";
    m_host.hooks[ISaveDataHost::HOOK_ON_LOAD] = "onLoad";
    FillRecords(*m_saveData);
    const std::string recorded = DescribeRecords(*m_saveData);
    ASSERT_FALSE(m_saveData->Save("slot1", true));

    m_saveData->ClearRecords();
    m_host.engineText = "elsewhere";
    m_host.variables->SetInt("hp", 0);
    m_host.events.clear();
    ASSERT_FALSE(m_saveData->Load("slot1"));

    EXPECT_EQ(DescribeRecords(*m_saveData), recorded);
    EXPECT_EQ(m_host.engineText, "at block 7");
    EXPECT_EQ(m_host.variables->GetInt("hp"), 10);
    EXPECT_EQ(m_host.variables->GetInt("g.cleared"), 1);
    // The engine reads its fields, the global and system data follow with the restored hook,
    // the screen is rebuilt, and the slot's own onLoad comes last.
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"engine", "onLoad(saveg.dat)", "onLoad(system.dat)",
                                                        "restore", "onLoad(slot1)"}));
}

// Slots come from outside: every record of one loses the blocks the engine may not replay, as
// soon as the engine has read the slot and before the global data, hooks or replay run.
TEST_F(SaveDataTest, EveryRecordOfASlotLosesTheBlocksTheHostRefuses)
{
    m_saveData->SaveSystemData(true);
    FillRecords(*m_saveData);
    m_saveData->SetMusicLoop(false);
    m_saveData->GetMusicLoopTag() = CScriptBlock();
    const std::string kept = DescribeRecords(*m_saveData);
    const auto refused = [](const char* where) { return Block("refused", {{"v", where}}); };
    m_saveData->GetPageTags()[""].insert(m_saveData->GetPageTags()[""].begin() + 1, refused("page"));
    // The page's tween starts stand where they stood among the blocks that stay.
    for (auto& start : m_saveData->GetPageTweenStarts()[""]) {
        ++start.first;
    }
    m_saveData->GetPageTags()["other"] = {refused("other page")};
    m_saveData->GetPageStartProhibit()["x"] = refused("start prohibit");
    m_saveData->GetPageProhibit()["x"] = refused("prohibit");
    m_saveData->GetPageStartIndent()["x"] = refused("start indent");
    m_saveData->GetPageIndent()["x"] = refused("indent");
    // The others keep the order play made them in.
    m_saveData->AppendLayerRecord("bg", refused("layer"));
    m_saveData->GetSoundLoops()["x"] = refused("sound");
    m_saveData->SetMusicLoop(true);
    m_saveData->GetMusicLoopTag() = refused("music");
    m_host.hooks[ISaveDataHost::HOOK_ON_LOAD] = "onLoad";
    ASSERT_FALSE(m_saveData->Save("slot1", true));

    m_saveData->ClearRecords();
    m_host.events.clear();
    ASSERT_FALSE(m_saveData->Load("slot1"));
    EXPECT_EQ(DescribeRecords(*m_saveData), kept);
    EXPECT_EQ(m_host.events,
              (std::vector<std::string>{"engine", "refused 0:page", "refused 0:other page", "refused 1:start prohibit",
                                        "refused 1:prohibit", "refused 2:start indent", "refused 2:indent",
                                        "refused 3:layer", "refused 4:sound", "refused 5:music", "onLoad(saveg.dat)",
                                        "onLoad(system.dat)", "restore", "onLoad(slot1)"}));
}

// A parameter name that is no name would read back as other parameters where the scenario
// turns a recorded block into [tag] text. Whichever record of a slot holds one, the slot is
// damaged and changes nothing; the same records with ordinary names (the engine's own
// "\vindex" among them) load.
TEST_F(SaveDataTest, ARecordWithAMalformedParameterNameMakesTheSlotDamaged)
{
    typedef std::function<void(CSaveData&, const CScriptBlock&)> Put;
    const std::pair<const char*, Put> places[] = {
        {"page", [](CSaveData& d, const CScriptBlock& b) { d.GetPageTags()["msg2"].push_back(b); }},
        {"page-start prohibit", [](CSaveData& d, const CScriptBlock& b) { d.GetPageStartProhibit()["x"] = b; }},
        {"prohibit", [](CSaveData& d, const CScriptBlock& b) { d.GetPageProhibit()["x"] = b; }},
        {"page-start indent", [](CSaveData& d, const CScriptBlock& b) { d.GetPageStartIndent()["x"] = b; }},
        {"indent", [](CSaveData& d, const CScriptBlock& b) { d.GetPageIndent()["x"] = b; }},
        {"layer", [](CSaveData& d, const CScriptBlock& b) { d.AppendLayerRecord("bg", b); }},
        {"gone layer",
         [](CSaveData& d, const CScriptBlock& b) {
             CScriptBlock made("lyc", 3);
             made.GetParams() = b.GetParams();
             made.GetParams()["id"] = "old";
             d.SetLayerRecord("old", made);
             d.AppendLayerRecord("fg", Block("lyedit", {{"id", "fg"}, {"mode", "blend"}, {"src", "old"}}));
             d.EraseLayerRecords("old");
         }},
        {"sound loop", [](CSaveData& d, const CScriptBlock& b) { d.GetSoundLoops()["x"] = b; }},
        {"music loop", [](CSaveData& d, const CScriptBlock& b) { d.GetMusicLoopTag() = b; }},
    };
    const std::pair<std::string, bool> names[] = {
        {"", false},    {",", false},      {"=", false},      {" ", false},      {"a,b", false},
        {"a=b", false}, {"a b", false},    {"a\tb", false},   {"a\nb", false},   {"a\rb", false},
        {"data", true}, {"\vindex", true}, {"a.b_c-1", true}, {"\"q\"\\", true},
    };
    for (const auto& place : places) {
        for (const auto& name : names) {
            const std::string what = std::string(place.first) + " with the name \"" + name.first + "\"";
            m_saveData->ClearRecords();
            FillRecords(*m_saveData);
            // What no save writes is put into the file in place of a stand-in.
            const std::string value = "the value";
            const StandInParameter standIn = StandInFor(name.first, value);
            const bool written = CScriptBlock::IsParameterName(name.first);
            place.second(*m_saveData, Block("print", {{"data", "x"},
                                                      {written ? name.first : standIn.name,
                                                       written ? value : standIn.value}}));
            m_host.engineText = "saved";
            ASSERT_FALSE(m_saveData->Save("slot1", true)) << what;
            if (!written) {
                std::string file = ReadRaw("slot1");
                ASSERT_EQ(1, PutParameter(file, name.first, value)) << what;
                WriteRaw("slot1", file);
            }
            const std::string saved = DescribeRecords(*m_saveData);

            m_saveData->ClearRecords();
            m_saveData->GetPageTags()["current"] = {Block("print", {{"data", "now"}})};
            const std::string current = DescribeRecords(*m_saveData);
            m_host.engineText = "running";
            m_host.events.clear();
            EXPECT_EQ(m_saveData->Load("slot1"), !name.second) << what;
            EXPECT_EQ(DescribeRecords(*m_saveData), name.second ? saved : current) << what;
            EXPECT_EQ(m_host.engineText, name.second ? "saved" : "running") << what;
        }
    }
}

TEST_F(SaveDataTest, TheMusicLoopTagIsStoredOnlyWhileTheLoopFlagIsSet)
{
    for (const bool loop : {false, true}) {
        m_saveData->SetMusicLoop(loop);
        m_saveData->GetMusicLoopTag() = Block("splay", {{"file", "bgm02"}});
        ASSERT_FALSE(m_saveData->Save("music", false));
        CSerializer archive;
        ASSERT_FALSE(OpenArchive(ReadRaw("music"), archive));
        EXPECT_EQ(!archive.BeginReadField(29, false), loop);

        m_saveData->ClearRecords();
        ASSERT_FALSE(m_saveData->Load("music"));
        EXPECT_EQ(m_saveData->IsMusicLoop(), loop);
        EXPECT_EQ(m_saveData->GetMusicLoopTag().GetTagName(), loop ? "splay" : "");
    }
}

// Where the tweens of a page were started stands among the page's records, in the order made. A
// slot with one past its page's records, before the one made before it, or of no known kind is
// damaged and changes nothing; starts at either end of a page, and several at one place, load.
TEST_F(SaveDataTest, ATweenStartOutsideItsPageMakesTheSlotDamaged)
{
    struct Case {
        const char* what;
        // A layer of FillRecords' ("" has two records) or one without records.
        const char* layer;
        CSaveData::TweenStarts starts;
        bool loads;
    };
    const uint32_t in = CSaveData::TWEEN_START_IN;
    const Case cases[] = {
        {"at each place of the page",
         "",
         {{0, in}, {1, CSaveData::TWEEN_START_NONE}, {2, CSaveData::TWEEN_START_SHOW}, {2, CSaveData::TWEEN_START_IN}},
         true},
        {"on a page without records", "other", {{0, in}, {0, CSaveData::TWEEN_START_SHOW}}, true},
        {"past the page's records", "", {{3, in}}, false},
        {"past a page without records", "other", {{1, in}}, false},
        {"far past the records", "", {{UINT32_MAX, in}}, false},
        {"before the one made before it", "", {{2, in}, {1, in}}, false},
        {"of no known kind", "", {{1, CSaveData::TWEEN_START_SHOW + 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_saveData->ClearRecords();
        FillRecords(*m_saveData);
        m_saveData->GetPageTweenStarts()[c.layer] = c.starts;
        m_host.engineText = "saved";
        ASSERT_FALSE(m_saveData->Save("slot1", true));
        const std::string saved = DescribeRecords(*m_saveData);

        m_saveData->ClearRecords();
        m_saveData->GetPageTags()["current"] = {Block("print", {{"data", "now"}})};
        const std::string current = DescribeRecords(*m_saveData);
        m_host.engineText = "running";
        EXPECT_EQ(!c.loads, m_saveData->Load("slot1"));
        EXPECT_EQ(c.loads ? saved : current, DescribeRecords(*m_saveData));
        EXPECT_EQ(c.loads ? "saved" : "running", m_host.engineText);
    }
}

// The layer records as a load replays them: "tag:id", in order; a gone layer's as "tag:id@gone", and
// a record that read a gone layer ends "<gone".
std::vector<std::string> Replayed(const CSaveData& saveData)
{
    std::vector<CSaveData::CReplayedRecord> records;
    std::vector<std::string> described;
    if (saveData.ListReplay(records)) {
        described.push_back("(not known)");
    }
    for (const CSaveData::CReplayedRecord& record : records) {
        std::string text = record.block.GetTagName() + ":" + record.block.GetParams().at("id");
        if (record.gone != CSaveData::CReplayedRecord::kInTree) {
            text += "@" + std::to_string(record.gone);
        }
        if (record.source != CSaveData::CReplayedRecord::kInTree) {
            text += "<" + std::to_string(record.source);
        }
        described.push_back(text);
    }
    return described;
}

// A gone layer as a slot holds it, written field by field, each as given.
class GoneField : public ISerializable {
public:
    GoneField(std::string name, std::vector<CScriptBlock> records, std::vector<uint32_t> places, int64_t end)
        : m_name(std::move(name)),
          m_records(std::move(records)),
          m_places(std::move(places)),
          m_end(end)
    {
    }
    void Save(CSerializer* archive) override
    {
        archive->WriteString(m_name, 1);
        archive->Write(m_records, 2);
        archive->Write(m_places, 3);
        // A negative end is left out.
        if (m_end >= 0) {
            archive->Write(static_cast<uint32_t>(m_end), 4);
        }
    }
    void Load(CSerializer*) override {}

private:
    std::string m_name;
    std::vector<CScriptBlock> m_records;
    std::vector<uint32_t> m_places;
    int64_t m_end;
};

// Beside a page's tween starts, how long each one's tweens had run when the page was last laid
// out after it; beside the layer records, the order play made them in, and the gone layers a
// record read, placed among them. A slot from outside may hold anything there: runs that outnumber
// their page's starts or stand on a page without any, an order that is not each record once, a
// gone layer whose places are not its records' once each, in the order made, or that ends before
// its last record or past them all, or holds a record no gone layer keeps, any field cut short or
// with a count its bytes cannot hold, makes the slot damaged, and nothing changes. A slot without
// them loads as before: every start ran whole, and the records replay layer by layer in name order.
TEST_F(SaveDataTest, TheRunsOfTweenStartsAndTheOrderOfLayerRecordsMustFitTheirRecords)
{
    const uint32_t in = CSaveData::TWEEN_START_IN;
    const uint32_t finished = CSaveData::kTweensFinished;
    typedef std::vector<uint32_t> Words;
    // The words of a field as its count and its elements, the count as given.
    const auto cut = [](int32_t id, uint32_t count, const Words& words) {
        return [=](CSerializer& archive) {
            archive.Write(count, id);
            for (const uint32_t word : words) {
                archive.Write(word);
            }
        };
    };
    const auto order = [](const Words& words) {
        return [=](CSerializer& archive) { archive.Write(words, 79); };
    };
    const auto runs = [](const CSaveData::TweenRunMap& map) {
        return [=](CSerializer& archive) { archive.Write(map, 78); };
    };
    const auto gone = [](const std::vector<GoneField>& fields) {
        return [=](CSerializer& archive) { archive.Write(fields, 80); };
    };
    const CScriptBlock goneB = Block("lyc", {{"id", "b"}});
    const CScriptBlock editB = Block("lyedit", {{"id", "b"}, {"mode", "negative"}});
    const std::vector<std::string> byName = {"lyc:a", "lyedit:a", "lyc:b", "lyprop:b"};
    struct Case {
        const char* what;
        // Written after the records, last.
        std::function<void(CSerializer&)> field;
        bool loads;
        std::vector<std::string> replayed;
        // Beside the starts; none when they all ran whole.
        Words ran;
    };
    const Case cases[] = {
        {"neither", [](CSerializer&) {}, true, byName, {}},
        {"the order play made them in", order({0, 2, 3, 1}), true, {"lyc:a", "lyc:b", "lyprop:b", "lyedit:a"}, {}},
        {"an order one record short", order({0, 2, 3}), false, {}, {}},
        {"an order one record long", order({0, 2, 3, 1, 1}), false, {}, {}},
        {"an order with a record twice", order({0, 2, 2, 1}), false, {}, {}},
        {"an order past the records", order({0, 2, 3, 4}), false, {}, {}},
        {"an order cut short", cut(79, 4, {0, 2}), false, {}, {}},
        {"an order of a count its bytes cannot hold", cut(79, UINT32_MAX, {0}), false, {}, {}},
        {"a run beside each start", runs({{"", {250, finished}}}), true, byName, {250, finished}},
        {"runs of the first starts", runs({{"", {250}}}), true, byName, {250, 0}},
        {"more runs than starts", runs({{"", {1, 2, 3}}}), false, {}, {}},
        {"runs of a page without starts", runs({{"", {1}}, {"other", {1}}}), false, {}, {}},
        {"runs of a page without records", runs({{"other", {1}}}), false, {}, {}},
        // b made, read by a's edit, gone; made again.
        {"a gone layer", gone({GoneField("b", {goneB}, {1}, 3)}), true,
         {"lyc:a", "lyc:b@0", "lyedit:a<0", "lyc:b", "lyprop:b"}, {}},
        {"a gone layer of no records (a container)", gone({GoneField("b", {}, {}, 2)}), true,
         {"lyc:a", "lyedit:a<0", "lyc:b", "lyprop:b"}, {}},
        {"two gone layers of the name",
         gone({GoneField("b", {goneB, editB}, {0, 1}, 2), GoneField("b", {goneB}, {3}, 5)}), true,
         {"lyc:b@0", "lyedit:b@0", "lyc:a", "lyc:b@1", "lyedit:a<1", "lyc:b", "lyprop:b"}, {}},
        {"a gone layer without its end", gone({GoneField("b", {goneB}, {1}, -1)}), false, {}, {}},
        {"a gone layer's places one short", gone({GoneField("b", {goneB, editB}, {1}, 4)}), false, {}, {}},
        {"a place twice", gone({GoneField("b", {goneB, editB}, {1, 1}, 4)}), false, {}, {}},
        {"places out of the order made", gone({GoneField("b", {goneB, editB}, {2, 1}, 4)}), false, {}, {}},
        {"a place two gone layers share", gone({GoneField("b", {goneB}, {1}, 3), GoneField("b", {goneB}, {1}, 3)}),
         false, {}, {}},
        {"a place past all records", gone({GoneField("b", {goneB}, {5}, 5)}), false, {}, {}},
        {"an end before its last record", gone({GoneField("b", {goneB}, {1}, 1)}), false, {}, {}},
        {"an end past all records", gone({GoneField("b", {goneB}, {1}, 6)}), false, {}, {}},
        {"a record of another layer", gone({GoneField("b", {Block("lyc", {{"id", "c"}})}, {1}, 3)}), false, {}, {}},
        {"a record no picture is made of", gone({GoneField("b", {Block("lyprop", {{"id", "b"}})}, {1}, 3)}), false,
         {}, {}},
        {"gone layers cut short", cut(80, 2, {}), false, {}, {}},
        {"gone layers of a count their bytes cannot hold", cut(80, UINT32_MAX, {0}), false, {}, {}},
        {"runs cut short",
         [](CSerializer& archive) {
             archive.Write(uint32_t(1), 78);
             archive.Write(std::string());
             archive.Write(uint32_t(2));
             archive.Write(uint32_t(250));
         },
         false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = ArchiveBytes([&c, in](CSerializer& a) {
            a.Write(std::string("saved"), 1);
            a.Write(CSaveData::BlockListMap{{"", {Block("print", {{"data", "x"}}), Block("print", {{"data", "y"}})}}},
                    24);
            a.Write(CSaveData::TweenStartMap{{"", {{1, in}, {2, in}}}}, 77);
            a.Write(CSaveData::BlockListMap{{"a", {Block("lyc", {{"id", "a"}}), Block("lyedit", {{"id", "a"}, {"src", "b"}})}},
                                            {"b", {Block("lyc", {{"id", "b"}}), Block("lyprop", {{"id", "b"}, {"rotate", "20"}})}}},
                    26);
            c.field(a);
        });
        WriteRaw("slot1", MakeFile('S', 1000, archive));
        m_saveData->ClearRecords();
        m_saveData->GetPageTags()["current"] = {Block("print", {{"data", "now"}})};
        const std::string current = DescribeRecords(*m_saveData);
        m_host.engineText = "running";
        EXPECT_EQ(!c.loads, m_saveData->Load("slot1"));
        EXPECT_EQ(c.loads ? "saved" : "running", m_host.engineText);
        if (!c.loads) {
            EXPECT_EQ(current, DescribeRecords(*m_saveData));
            continue;
        }
        EXPECT_EQ(c.replayed, Replayed(*m_saveData));
        EXPECT_EQ(c.ran, m_saveData->GetPageTweenRuns()[""]);
    }
}

// A layer's new properties gather in its newest record of them, unless a record made since reads
// the layer (names it in "src", as a blend does): that record keeps what the layer had then, and the
// new ones are recorded after the read, in a record of their own. A load knows what its records
// read, so a slot saved at the read goes on so after it. A layer no record reads gathers as before.
TEST_F(SaveDataTest, PropertiesSetAfterARecordReadTheLayerAreRecordedAfterIt)
{
    const auto properties = [this](const std::map<std::string, std::string>& params) {
        m_saveData->RecordLayerProperties(Block("lyprop", params), true);
    };
    m_saveData->SetLayerRecord("b", Block("lyc", {{"id", "b"}}));
    properties({{"id", "b"}, {"rotate", "20"}});
    m_saveData->SetLayerRecord("a", Block("lyc", {{"id", "a"}}));
    properties({{"id", "a"}, {"left", "5"}});
    m_saveData->AppendLayerRecord("a", Block("lyedit", {{"id", "a"}, {"mode", "blend"}, {"src", "b"}}));
    ASSERT_FALSE(m_saveData->Save("slot1", true));
    properties({{"id", "a"}, {"left", "6"}});
    properties({{"id", "b"}, {"visible", "0"}});
    properties({{"id", "b"}, {"alpha", "3"}});
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["a"]),
              (std::vector<std::string>{"lyc@3 id=a", "lyprop@3 id=a left=6", "lyedit@3 id=a mode=blend src=b"}));
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["b"]),
              (std::vector<std::string>{"lyc@3 id=b", "lyprop@3 id=b rotate=20", "lyprop@3 alpha=3 id=b visible=0"}));
    EXPECT_EQ(Replayed(*m_saveData),
              (std::vector<std::string>{"lyc:b", "lyprop:b", "lyc:a", "lyprop:a", "lyedit:a", "lyprop:b"}));

    m_saveData->ClearRecords();
    ASSERT_FALSE(m_saveData->Load("slot1"));
    properties({{"id", "b"}, {"visible", "0"}});
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["b"]),
              (std::vector<std::string>{"lyc@3 id=b", "lyprop@3 id=b rotate=20", "lyprop@3 id=b visible=0"}));
    EXPECT_EQ(Replayed(*m_saveData),
              (std::vector<std::string>{"lyc:b", "lyprop:b", "lyc:a", "lyprop:a", "lyedit:a", "lyprop:b"}));
}

// A layer that goes (deleted, or made anew under its name) after a record read it stays as a gone
// layer: its records that made the picture that record read, placed among the others in the order
// play made them, and the record reads it there. Properties, and what came after the last read,
// are not kept; nor is a layer nothing read. A slot keeps them, and a slot saved after its load
// is the same slot. Once no record that stays reads a gone layer (the reader gone, or the gone
// layer read only by itself), the next save leaves it out.
TEST_F(SaveDataTest, ALayerGoneAfterARecordReadItStaysWhileARecordThatStaysReadsIt)
{
    CSaveData& d = *m_saveData;
    d.SetLayerRecord("a", Block("lyc", {{"id", "a"}}));
    d.SetLayerRecord("b", Block("lyc", {{"id", "b"}, {"color", "1"}}));
    d.RecordLayerProperties(Block("lyprop", {{"id", "b"}, {"rotate", "20"}}), true);
    d.AppendLayerRecord("a", Block("lyedit", {{"id", "a"}, {"mode", "blend"}, {"src", "b"}}));
    d.AppendLayerRecord("b", Block("lyedit", {{"id", "b"}, {"mode", "negative"}}));
    d.EraseLayerRecords("b");
    d.SetLayerRecord("c", Block("lyc", {{"id", "c"}}));
    d.EraseLayerRecords("c");
    d.SetLayerRecord("b", Block("lyc", {{"id", "b"}, {"color", "2"}}));
    d.AppendLayerRecord("a", Block("lyedit", {{"id", "a"}, {"mode", "blend"}, {"src", "b"}}));
    // Made anew without a deletion between: the one read goes as well.
    d.SetLayerRecord("b", Block("lyc", {{"id", "b"}, {"color", "3"}}));
    // A merge asked of a layer with no records leaves it an empty list, with nothing to replay.
    d.RecordLayerBlock(Block("lyevent", {{"id", "none"}, {"type", "click"}}), {"type"}, false);
    ASSERT_EQ(1u, d.GetLayerRecords().count("none"));
    const std::vector<std::string> replayed = {"lyc:a", "lyc:b@0", "lyedit:a<0", "lyc:b@1", "lyedit:a<1", "lyc:b"};
    EXPECT_EQ(replayed, Replayed(d));
    ASSERT_EQ(2u, d.GetGoneLayers().size());
    EXPECT_EQ(Describe(d.GetGoneLayers()[0].records), (std::vector<std::string>{"lyc@3 color=1 id=b"}));
    EXPECT_EQ(Describe(d.GetGoneLayers()[1].records), (std::vector<std::string>{"lyc@3 color=2 id=b"}));

    ASSERT_FALSE(d.Save("slot1", true));
    // An engine that knows nothing of gone layers finds the tree's records and their order as it
    // always did, and passes over the gone layers' field.
    {
        CSerializer archive;
        ASSERT_FALSE(OpenArchive(ReadRaw("slot1"), archive));
        CSaveData::BlockListMap layers;
        std::vector<uint32_t> order;
        ASSERT_FALSE(archive.Read(layers, 26));
        ASSERT_FALSE(archive.Read(order, 79));
        EXPECT_EQ(3u, layers["a"].size());
        EXPECT_EQ(Describe(layers["b"]), (std::vector<std::string>{"lyc@3 color=3 id=b"}));
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), order);
    }
    d.ClearRecords();
    ASSERT_FALSE(d.Load("slot1"));
    EXPECT_EQ(replayed, Replayed(d));
    ASSERT_FALSE(d.Save("slot2", true));
    d.ClearRecords();
    ASSERT_FALSE(d.Load("slot2"));
    EXPECT_EQ(replayed, Replayed(d));
    // The loaded game goes on: the new b, which nothing read, goes without a trace.
    d.EraseLayerRecords("b");
    EXPECT_EQ(replayed.size() - 1, Replayed(d).size());

    // a made anew: nothing reads either gone b.
    d.SetLayerRecord("a", Block("lyc", {{"id", "a"}}));
    // A layer that read itself alone.
    d.SetLayerRecord("s", Block("lyc", {{"id", "s"}}));
    d.AppendLayerRecord("s", Block("lyedit", {{"id", "s"}, {"mode", "blend"}, {"src", "s"}}));
    d.EraseLayerRecords("s");
    ASSERT_FALSE(d.Save("slot1", true));
    EXPECT_TRUE(d.GetGoneLayers().empty());
    EXPECT_EQ((std::vector<std::string>{"lyc:a"}), Replayed(d));
    d.ClearRecords();
    ASSERT_FALSE(d.Load("slot1"));
    EXPECT_EQ((std::vector<std::string>{"lyc:a"}), Replayed(d));
}

TEST_F(SaveDataTest, ATruncatedOrCorruptedSlotChangesNothing)
{
    m_host.engineText = "saved";
    m_host.variables->SetInt("hp", 10);
    FillRecords(*m_saveData);
    ASSERT_FALSE(m_saveData->Save("slot", true));
    const std::string good = ReadRaw("slot");

    m_saveData->ClearRecords();
    m_saveData->GetPageTags()["current"] = {Block("print", {{"data", "now"}})};
    const std::string current = DescribeRecords(*m_saveData);
    // Read in memory: the file's own checks are tested elsewhere, and thousands of damaged
    // records need no disk.
    const std::string record = good.substr(8);
    auto check = [&](const std::string& bytes, const std::string& what, bool mustFail) {
        m_host.engineText = "running";
        m_host.events.clear();
        CSerializer archive;
        const bool failed = archive.Open(std::make_shared<CMemory>(bytes.data(), static_cast<int32_t>(bytes.size())))
                            || m_saveData->ReadState(archive);
        EXPECT_TRUE(failed || !mustFail) << what;
        if (failed) {
            EXPECT_EQ(DescribeRecords(*m_saveData), current) << what;
            EXPECT_EQ(m_host.engineText, "running") << what;
            EXPECT_TRUE(m_host.events.empty()) << what;
        } else {
            // A change that still reads as a slot is applied whole; start over.
            m_saveData->ClearRecords();
            m_saveData->GetPageTags()["current"] = {Block("print", {{"data", "now"}})};
        }
    };
    // Every truncation but the empty record (a slot without fields) cuts into the last field.
    for (size_t length = 0; length < record.size(); ++length) {
        check(record.substr(0, length), "truncated to " + std::to_string(length), length > 0);
    }
    for (size_t position = 0; position < record.size(); ++position) {
        for (const uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
            std::string bad = record;
            bad[position] = static_cast<char>(value);
            check(bad, "byte " + std::to_string(position) + " = " + std::to_string(value), false);
        }
    }
}

TEST_F(SaveDataTest, ASlotSavedAsTheGlobalDataIsReadOnceInsteadOfWithoutEnd)
{
    m_host.bootLoads = m_saveData.get();
    m_host.engineText = "slot in saveg.dat";
    ASSERT_FALSE(m_saveData->Save("saveg.dat", true));
    m_host.engineText.clear();
    EXPECT_FALSE(m_saveData->Load("saveg.dat"));
    EXPECT_EQ(m_host.engineText, "slot in saveg.dat");
    EXPECT_EQ(m_host.events, (std::vector<std::string>{"engine", "restore"}));
}

TEST_F(SaveDataTest, AFailingHookIsLoggedOnceAndTheSaveGoesOn)
{
    // The player's own slots: sealed, they load without a word of whose they are.
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_root + "/player");
    ASSERT_FALSE(m_saveData->Save("first", true));
    m_host.log.clear();
    m_host.events.clear();
    m_host.hooks[ISaveDataHost::HOOK_ON_SAVE] = "brokenSave";
    m_host.failingFunction = "brokenSave";
    m_host.engineText = "kept";
    EXPECT_FALSE(m_saveData->Save("slot", true));
    EXPECT_EQ(m_host.log, std::vector<std::string>{"1:[Lua] onSave brokenSave: boom"});
    EXPECT_EQ(m_host.hooks[ISaveDataHost::HOOK_ON_SAVE], "");
    EXPECT_EQ(m_host.events, std::vector<std::string>{"brokenSave(slot)"});
    EXPECT_FALSE(m_saveData->Save("slot", true));
    EXPECT_EQ(m_host.events.size(), 1u);

    // The slot's own onLoad hook is the one read back with it.
    m_host.hooks[ISaveDataHost::HOOK_ON_LOAD] = "brokenLoad";
    ASSERT_FALSE(m_saveData->Save("slot", true));
    m_host.failingFunction = "brokenLoad";
    m_host.log.clear();
    EXPECT_FALSE(m_saveData->Load("slot"));
    EXPECT_EQ(m_host.log, std::vector<std::string>{"1:[Lua] onLoad brokenLoad: boom"});
    EXPECT_EQ(m_host.hooks[ISaveDataHost::HOOK_ON_LOAD], "");
    EXPECT_EQ(m_host.engineText, "kept");
}

TEST_F(SaveDataTest, CharacterTweensAreStoredAsNineFieldsInTheirOrderAndWidths)
{
    CTextLayer::CTweenInfo info;
    info.param = CTextLayer::CTweenInfo::PARAM_ROTATE;
    info.entire = true;
    info.ease = 7;
    info.diff = -20;
    info.time = 500;
    info.delay = 30;
    info.randomdelay = true;
    info.yoyo = 3;
    info.out = true;
    CSerializer archive;
    archive.Write(info, 1);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    ASSERT_TRUE(buffer);
    const std::string bytes(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size));
    // Outer index (count, id, offset), the record's length, its index of nine fields, then the
    // data: 5 param, 8 entire, 4 ease, 3 diff, 7 time, 6 delay, 9 randomdelay, 2 yoyo, 1 out.
    const std::string data("\x05\0\0\0" "\x01" "\x07\0\0\0" "\xEC\xFF\xFF\xFF" "\xF4\x01\0\0" "\x1E\0\0\0"
                           "\x01" "\x03\0\0\0" "\x01", 27);
    const uint32_t recordLength = 4 + 9 * 8 + 27;
    ASSERT_EQ(bytes.size(), 12 + 4 + recordLength);
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x67\0\0\0", 4));
    EXPECT_EQ(bytes.substr(bytes.size() - 27), data);

    std::vector<CTextLayer::CTweenInfo> list(2);
    list[1] = info;
    CSerializer written;
    written.Write(list, 13);
    CSerializer read;
    ASSERT_FALSE(read.Open(written.GetBuffer()));
    std::vector<CTextLayer::CTweenInfo> loaded;
    ASSERT_FALSE(read.Read(loaded, 13));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].param, CTextLayer::CTweenInfo::PARAM_NONE);
    EXPECT_EQ(loaded[0].ease, CTextLayer::CTweenInfo::EASE_UNSET);
    const CTextLayer::CTweenInfo& back = loaded[1];
    EXPECT_EQ(back.param, info.param);
    EXPECT_EQ(back.entire, info.entire);
    EXPECT_EQ(back.ease, info.ease);
    EXPECT_EQ(back.diff, info.diff);
    EXPECT_EQ(back.time, info.time);
    EXPECT_EQ(back.delay, info.delay);
    EXPECT_EQ(back.randomdelay, info.randomdelay);
    EXPECT_EQ(back.yoyo, info.yoyo);
    EXPECT_EQ(back.out, info.out);

    CSaveData::CTweenInfoSerializer serializer;
    int32_t other = 5;
    CSerializer untouched;
    EXPECT_FALSE(serializer.Save(&untouched, std::any(&other)));
    EXPECT_FALSE(serializer.Load(&untouched, std::any(&other)));
    EXPECT_EQ(untouched.GetBuffer(), nullptr);
}

TEST_F(SaveDataTest, LayerRecordsMergeMatchingBlocksAndRemoveByFilter)
{
    m_saveData->RecordLayerBlock(Block("lyc", {{"id", "a"}, {"file", "x.png"}}), {}, true);
    m_saveData->RecordLayerProperties(Block("lyprop", {{"id", "a"}, {"x", "10"}, {"alpha", "40"}}), true);
    m_saveData->RecordLayerProperties(Block("lyprop", {{"id", "a"}, {"x", "20"}, {"y", "5"}}), true);
    // No "id": nothing to record. Nothing matching and no append: nothing either.
    m_saveData->RecordLayerProperties(Block("lyprop", {{"x", "99"}}), true);
    m_saveData->RecordLayerBlock(Block("anime", {{"id", "a"}}), {}, false);
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["a"]),
              (std::vector<std::string>{"lyc@3 file=x.png id=a", "lyprop@3 alpha=40 id=a x=20 y=5"}));

    // With keys, a block merges only into one whose key parameters are present and equal.
    m_saveData->RecordLayerBlock(Block("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "1"}, {"call", "l1"}}),
                                 {"mode", "type"}, true);
    m_saveData->RecordLayerBlock(Block("lyevent", {{"id", "a"}, {"type", "rollover"}, {"mode", "1"}}),
                                 {"mode", "type"}, true);
    m_saveData->RecordLayerBlock(Block("lyevent", {{"id", "a"}, {"type", "click"}, {"mode", "1"}, {"call", "l2"}}),
                                 {"mode", "type"}, true);
    m_saveData->RecordLayerBlock(Block("lyevent", {{"id", "a"}, {"type", "click"}}), {"mode", "type"}, true);
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["a"]),
              (std::vector<std::string>{"lyc@3 file=x.png id=a", "lyprop@3 alpha=40 id=a x=20 y=5",
                                        "lyevent@3 call=l2 id=a mode=1 type=click",
                                        "lyevent@3 id=a mode=1 type=rollover", "lyevent@3 id=a type=click"}));

    // The newest match goes first; with all, every match.
    m_saveData->RemoveLayerRecords("a", "lyevent", {{"type", "click"}}, false);
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["a"]),
              (std::vector<std::string>{"lyc@3 file=x.png id=a", "lyprop@3 alpha=40 id=a x=20 y=5",
                                        "lyevent@3 call=l2 id=a mode=1 type=click",
                                        "lyevent@3 id=a mode=1 type=rollover"}));
    m_saveData->RemoveLayerRecords("a", "lyevent", true);
    EXPECT_EQ(Describe(m_saveData->GetLayerRecords()["a"]),
              (std::vector<std::string>{"lyc@3 file=x.png id=a", "lyprop@3 alpha=40 id=a x=20 y=5"}));
}

} // namespace
} // namespace vordane::test
