// The var tag: assignments and the system services that compute values into variables.
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/crc.hpp>

#include "classes/common/encoding/Base64Encode.h"
#include "classes/common/encoding/CharacterReferencesToUtf8.h"
#include "classes/common/encoding/FormatHex.h"
#include "classes/common/encoding/HmacSha1.h"
#include "classes/common/file/CFile.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/net/UrlEncode.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text/NumberText.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/app/CTimer.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/charset/Charset.h"
#include "platform/clock/Clock.h"
#include "platform/os/Directory.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/BlockToTagData.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/FixedToPercent.h"
#include "projects/vordane/engine/FontPropertyToTag.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// One service call: the engine, the tag's block and the variable named by `name`.
struct VarCall {
    CVordane& engine;
    const CScriptBlock& block;
    CVordaneVariables& variables;
    std::string name;

    std::string Param(const char* key) const { return vordane::Param(block, key); }
    int32_t IntParam(const char* key) const { return vordane::IntParam(block, key); }
    bool Has(const char* key) const { return HasParam(block, key); }
    bool IsOn(const char* key) const { return IsParamOn(block, key); }
    std::string Key(const std::string& key) const { return name + "." + key; }
    std::string Key(int64_t index) const { return name + "." + std::to_string(index); }
    // Logged at level 1 after "file(line): "; our UTF-8 text in the game's charset.
    void Error(const char* utf8) const { engine.LogScriptMessage(1, block, "%s", engine.GameText(utf8).c_str()); }
};

typedef void (*VarService)(VarCall& call);

// ---- Variables and arrays --------------------------------------------------------------------

void VarExist(VarCall& call)
{
    const std::string target = call.Param("target");
    bool found = false;
    if (call.IsOn("local")) {
        CVordaneVariables* scope = call.variables.GetTopScope();
        found = scope != nullptr && scope->Find(target) != nullptr;
    } else {
        found = call.variables.Find(target) != nullptr;
    }
    call.variables.SetInt(call.name, found ? 1 : 0);
}

void Delete(VarCall& call)
{
    call.variables.Erase(call.name);
}

void Array(VarCall& call)
{
    call.variables.SetInt(call.Key("size"), 0);
}

void Random(VarCall& call)
{
    const int32_t drawn = call.engine.Random();
    if (!call.Has("min") && !call.Has("max")) {
        call.variables.SetInt(call.name, drawn);
        return;
    }
    // In 64 bits and in either order, so no range can divide by zero or overflow; an absent
    // bound reads 0 like any absent integer.
    int64_t low = call.IntParam("min");
    int64_t high = call.IntParam("max");
    if (low > high) {
        std::swap(low, high);
    }
    const int64_t span = high - low + 1;
    call.variables.SetInt(call.name, static_cast<int32_t>(low + drawn % span));
}

// ---- Byte strings ------------------------------------------------------------------------------

void Length(VarCall& call)
{
    call.variables.SetInt(call.name, static_cast<int32_t>(call.Param("source").size()));
}

void Find(VarCall& call)
{
    const std::size_t found = call.Param("source").find(call.Param("string"));
    call.variables.SetInt(call.name, found == std::string::npos ? -1 : static_cast<int32_t>(found));
}

void Substr(VarCall& call)
{
    const std::string source = call.Param("source");
    const int32_t position = call.IntParam("position");
    const int32_t length = call.IntParam("length");
    if (position < 0 || length < 0) {
        call.Error("positionパラメータまたはlengthパラメータに負の値が設定されています。");
        return;
    }
    // In 64 bits: two large values must not wrap into a small sum.
    if (static_cast<int64_t>(position) + length > static_cast<int64_t>(source.size())) {
        call.Error("positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。");
        return;
    }
    call.variables.SetText(call.name, source.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(length)));
}

void Implode(VarCall& call)
{
    if (!call.Has("source")) {
        return;
    }
    const std::string source = call.Param("source");
    const std::string delimiter = call.Has("delimiter") ? call.Param("delimiter") : std::string(",");
    const int32_t count = call.variables.GetInt(source + ".size");
    // Bounded as an expression's text is. The delimiters alone are known before any element is
    // read, and only stored elements are visited: an absent one joins as nothing, so a size that
    // a save made two billion costs no step per index.
    const uint64_t delimiters = count > 1 ? static_cast<uint64_t>(count) - 1 : 0;
    uint64_t size = delimiters * delimiter.size();
    bool tooLarge = size > CCompute::kTextLimit;
    std::vector<int32_t> elements;
    if (!tooLarge) {
        call.variables.FindElements(source, count, elements);
    }
    std::string joined;
    uint64_t delimitersJoined = 0;
    // The delimiters up to the element of that index as one run; an empty delimiter takes no step.
    const auto joinDelimiters = [&](uint64_t upTo) {
        const uint64_t run = upTo - delimitersJoined;
        if (delimiter.size() == 1) {
            joined.append(static_cast<std::size_t>(run), delimiter[0]);
        } else if (!delimiter.empty()) {
            for (uint64_t i = 0; i < run; ++i) {
                joined += delimiter;
            }
        }
        delimitersJoined = upTo;
    };
    for (std::size_t i = 0; i < elements.size() && !tooLarge; ++i) {
        const std::string text = call.variables.GetText(source + "." + std::to_string(elements[i]));
        size += text.size();
        tooLarge = size > CCompute::kTextLimit;
        if (!tooLarge) {
            joinDelimiters(static_cast<uint64_t>(elements[i]));
            joined += text;
        }
    }
    if (tooLarge) {
        call.Error("[var system=\"implode\"] 結合する文字列が大きすぎるため、空の文字列とします。");
        joined.clear();
    } else {
        joinDelimiters(delimiters);
    }
    call.variables.SetText(call.name, joined);
}

void Explode(VarCall& call)
{
    if (!call.Has("source")) {
        return;
    }
    const std::string delimiter = call.Has("delimiter") ? call.Param("delimiter") : std::string(",");
    const std::string escapes = call.Has("escape") ? call.Param("escape") : std::string("\\");
    const std::string source = call.Param("source");
    // By the game's charset: a UTF-8 character must not swallow the delimiter after it.
    const auto split = [&](const std::function<bool(const std::string&)>& each) {
        SplitEscaped(source.c_str(), delimiter.c_str(), escapes.c_str(), call.engine.GetCharset(), each);
    };
    // For a save's block the whole array is charged before any piece is made: one that does not
    // fit changes nothing, and is refused after one walk over the text, however many pieces it has.
    if (CMemoryBudget::IsAnyInForce()) {
        uint64_t count = 0;
        uint64_t nameBytes = call.Key("size").size();
        uint64_t textBytes = 0;
        uint64_t digits = 1;
        uint64_t nextDigit = 10;
        split([&](const std::string& piece) {
            if (count == nextDigit) {
                ++digits;
                nextDigit *= 10;
            }
            nameBytes += call.name.size() + 1 + digits;
            textBytes += piece.size();
            ++count;
            return false;
        });
        CKeptCharge whole;
        // The size is a number; a save writes it as at most 11 digits.
        if (CVordaneVariables::ChargeWrites(call.Key(0), count + 1, nameBytes, textBytes, textBytes + 11, whole)) {
            return;
        }
    }
    // Each piece charges itself as it is made; the size comes last, so an array cut short keeps
    // the size it had.
    int64_t made = 0;
    bool refused = false;
    split([&](const std::string& piece) {
        refused = call.variables.SetText(call.Key(made), piece);
        ++made;
        return refused;
    });
    if (!refused) {
        call.variables.SetInt(call.Key("size"), static_cast<int32_t>(made));
    }
}

// ---- Character sets ---------------------------------------------------------------------------

// True when the code names none of the four charsets (the names are exact and lower case).
bool CharsetCode(const std::string& code, platform::Charset& charset)
{
    static const std::pair<const char*, platform::Charset> kCodes[] = {
        {"sjis", platform::Charset::ShiftJis},
        {"euc", platform::Charset::EucJp},
        {"jis", platform::Charset::Jis},
        {"utf8", platform::Charset::Utf8},
    };
    for (const auto& entry : kCodes) {
        if (code == entry.first) {
            charset = entry.second;
            return false;
        }
    }
    return true;
}

void ConvertEncoding(VarCall& call)
{
    if (!call.Has("from") || !call.Has("to")) {
        call.Error("[var system=\"convert_encoding\"] 変換元文字コード(from)または変換先文字コード(to)の指定がありません。");
        return;
    }
    platform::Charset from = platform::Charset::ShiftJis;
    platform::Charset to = platform::Charset::ShiftJis;
    if (CharsetCode(call.Param("from"), from)) {
        call.Error("[var system=\"convert_encoding\"] 変換元文字コード(from)に未知の文字コードが指定されています。");
        return;
    }
    if (CharsetCode(call.Param("to"), to) || to == from) {
        call.Error("[var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。");
        return;
    }
    call.variables.SetText(call.name, platform::ConvertText(call.Param("source"), from, to));
}

void ToUtf8(VarCall& call)
{
    call.variables.SetText(call.name,
                           platform::ConvertText(call.Param("source"), platform::Charset::ShiftJis, platform::Charset::Utf8));
}

void ToSjis(VarCall& call)
{
    call.variables.SetText(call.name,
                           platform::ConvertText(call.Param("source"), platform::Charset::Utf8, platform::Charset::ShiftJis));
}

// ---- Encodings and digests --------------------------------------------------------------------

void CharacterReferenceToUtf8(VarCall& call)
{
    call.variables.SetText(call.name, CharacterReferencesToUtf8(call.Param("source")));
}

void UrlEncodeService(VarCall& call)
{
    call.variables.SetText(call.name, UrlEncode(call.Param("source")));
}

void UrlDecodeService(VarCall& call)
{
    call.variables.SetText(call.name, UrlDecode(call.Param("source")));
}

void Base64EncodeService(VarCall& call)
{
    const std::string source = call.Param("source");
    call.variables.SetText(call.name, Base64Encode(source.data(), source.size()));
}

void HmacSha1Base64(VarCall& call)
{
    const std::string key = call.Param("key");
    call.engine.AddSecret(key);
    call.variables.SetText(call.name, HmacSha1(key, call.Param("message")));
}

// ---- Operating system, date and time ------------------------------------------------------------

void Date(VarCall& call)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    GetLocalDateTime(year, month, day, hour, minute, second);
    call.variables.SetInt(call.Key("year"), year);
    call.variables.SetInt(call.Key("month"), month);
    call.variables.SetInt(call.Key("day"), day);
    call.variables.SetInt(call.Key("hour"), hour);
    call.variables.SetInt(call.Key("minute"), minute);
    call.variables.SetInt(call.Key("second"), second);
}

void UnixTime(VarCall& call)
{
    // A 32-bit count, as the games were written against: it wraps in 2038.
    call.variables.SetInt(call.name, AsSigned32(static_cast<uint32_t>(platform::SecondsSinceEpoch())));
}

void Os(VarCall& call)
{
    // Games compare this with the one platform they were made for; a script that must know
    // better asks Lua (package.config gives "/" here).
    call.variables.SetText(call.name, "windows");
}

// ---- Screen and message layers -----------------------------------------------------------------

void ScreenWidth(VarCall& call)
{
    if (const std::shared_ptr<CStage>& stage = call.engine.GetStage()) {
        call.variables.SetInt(call.name, stage->GetWidth());
    }
}

void ScreenHeight(VarCall& call)
{
    if (const std::shared_ptr<CStage>& stage = call.engine.GetStage()) {
        call.variables.SetInt(call.name, stage->GetHeight());
    }
}

void FullScreen(VarCall& call)
{
    call.variables.SetInt(call.name, call.engine.IsFullScreen() ? 1 : 0);
}

CTextLayer* CurrentMessageLayer(VarCall& call)
{
    const std::shared_ptr<CStage>& stage = call.engine.GetStage();
    return stage ? stage->m_currentMessageLayer.get() : nullptr;
}

void MessageLayerWidth(VarCall& call)
{
    if (CTextLayer* layer = CurrentMessageLayer(call)) {
        call.variables.SetInt(call.name, layer->GetTextWidth());
    }
}

void MessageLayerHeight(VarCall& call)
{
    if (CTextLayer* layer = CurrentMessageLayer(call)) {
        call.variables.SetInt(call.name, layer->GetTextHeight());
    }
}

// name.0 ... for the fonts (when allfont is on) and then the blocks, and name.size.
void WriteTagList(VarCall& call, const std::deque<CFontProperty>* fonts, const std::vector<CScriptBlock>& blocks)
{
    int64_t count = 0;
    if (fonts != nullptr && call.IsOn("allfont")) {
        for (const CFontProperty& font : *fonts) {
            call.variables.SetText(call.Key(count++), FontPropertyToTag(font));
        }
    }
    for (const CScriptBlock& block : blocks) {
        call.variables.SetText(call.Key(count++), BlockToTagData(block, call.engine.GetCharset()));
    }
    call.variables.SetInt(call.Key("size"), static_cast<int32_t>(count));
}

void MessageTags(VarCall& call)
{
    CSaveData* records = call.engine.GetSaveData().get();
    if (records == nullptr) {
        return;
    }
    const std::string id = call.Param("id");
    const auto tags = records->GetPageTags().find(id);
    if (tags == records->GetPageTags().end()) {
        return;
    }
    const auto fonts = records->GetPageStartFonts().find(id);
    WriteTagList(call, fonts != records->GetPageStartFonts().end() ? &fonts->second : nullptr, tags->second);
}

void BackLogSize(VarCall& call)
{
    call.variables.SetInt(call.name, call.engine.ReadBackLogPage(-1, nullptr, nullptr));
}

void BackLogTags(VarCall& call)
{
    const int32_t page = call.IntParam("page");
    std::deque<CFontProperty> fonts;
    std::vector<CScriptBlock> blocks;
    const int32_t count = call.engine.ReadBackLogPage(page, &fonts, &blocks);
    if (page < 0 || page >= count) {
        return;
    }
    WriteTagList(call, &fonts, blocks);
}

// ---- Layers and sounds ------------------------------------------------------------------------

void WriteLayerProperties(VarCall& call, const std::string& prefix, CVordaneLayer& layer)
{
    const std::shared_ptr<IDisplayObject> display = layer.GetBackDisplay();
    if (!display) {
        return;
    }
    CVordaneVariables& variables = call.variables;
    variables.SetInt(prefix + ".left", display->GetX());
    variables.SetInt(prefix + ".top", display->GetY());
    variables.SetInt(prefix + ".width", display->GetWidth());
    variables.SetInt(prefix + ".height", display->GetHeight());
    variables.SetInt(prefix + ".alpha", display->GetAlpha());
    variables.SetInt(prefix + ".xscale", FixedToPercent(display->GetXScale()));
    variables.SetInt(prefix + ".yscale", FixedToPercent(display->GetYScale()));
    variables.SetInt(prefix + ".rotate", display->GetRotate());
    variables.SetInt(prefix + ".layermode", display->GetLayerMode());
    variables.SetInt(prefix + ".visible", display->IsVisible() ? 1 : 0);
}

void LayerInfo(VarCall& call)
{
    const std::shared_ptr<CStage>& stage = call.engine.GetStage();
    if (!stage || !stage->m_rootLayer) {
        return;
    }
    if (call.Has("id")) {
        auto layer = std::dynamic_pointer_cast<CVordaneLayer>(stage->m_rootLayer->FindChild(call.Param("id")));
        if (layer) {
            WriteLayerProperties(call, call.name, *layer);
        }
        return;
    }
    const bool byName = call.Param("style") == "map";
    CVordaneLayer::LayerMap layers;
    stage->m_rootLayer->CollectAllLayers(std::string(), layers);
    call.variables.SetInt(call.Key("size"), static_cast<int32_t>(layers.size()));
    int64_t n = 0;
    for (const auto& entry : layers) {
        const std::string prefix = byName ? call.Key(entry.first) : call.Key(n);
        ++n;
        call.variables.SetText(prefix + ".id", entry.first);
        WriteLayerProperties(call, prefix, *entry.second);
    }
}

// playing, gain and pan of the sound in the manager: 0, -1 and 0 for a sound it does not hold.
void WriteSoundState(VarCall& call, const std::string& prefix, CSoundManager* manager, int32_t id)
{
    call.variables.SetInt(prefix + ".playing", manager != nullptr ? manager->IsPlaying(id) : 0);
    call.variables.SetInt(prefix + ".gain", manager != nullptr ? manager->GetGain(id) : -1);
    call.variables.SetInt(prefix + ".pan", manager != nullptr ? manager->GetPan(id) : 0);
}

void SoundInfo(VarCall& call)
{
    CSoundManager* effects = call.engine.GetEffectManager().get();
    const std::map<std::string, int32_t>& channels = call.engine.GetEffectChannels();
    if (call.Has("id")) {
        const auto channel = channels.find(call.Param("id"));
        if (channel == channels.end()) {
            call.variables.SetInt(call.Key("playing"), 0);
            return;
        }
        WriteSoundState(call, call.name, effects, channel->second);
        return;
    }
    WriteSoundState(call, call.name, call.engine.GetMusicManager().get(), call.engine.GetMusicSoundId());
    call.variables.SetInt(call.Key("size"), static_cast<int32_t>(channels.size()));
    int64_t n = 0;
    for (const auto& channel : channels) {
        const std::string prefix = call.Key(n++);
        call.variables.SetText(prefix + ".id", channel.first);
        WriteSoundState(call, prefix, effects, channel.second);
    }
}

// ---- Files and fonts --------------------------------------------------------------------------

void FileExist(VarCall& call)
{
    const std::string name = call.Param("file");
    const std::string directory = call.IsOn("save") ? FolderSetting("SaveDataPath") : std::string();
    CVordanePackFile file;
    bool missing;
    if (!directory.empty() && platform::GetPathKind(directory) == platform::PATH_DIRECTORY) {
        // The loose file of the save folder (a slot a guest made among them), else the game's packs.
        // Relative names keep leading into the game folder meanwhile: a pack mounted from the save
        // folder would stand for the game's pack of that name from then on.
        CFile loose;
        missing = loose.OpenSaveFile(platform::ResolveExistingPathIn(directory, name)) && file.OpenPacked(name.c_str());
    } else {
        missing = file.Open(name.c_str());
    }
    call.variables.SetInt(call.name, missing ? 0 : 1);
}

void FileUpdateTime(VarCall& call)
{
    // A name of the save folder, found by its absolute path: where relative names point stays
    // the game folder's.
    std::string directory = FolderSetting("SaveDataPath");
    if (directory.empty()) {
        directory = platform::GetBaseDirectory();
    }
    const std::string path = platform::ResolveExistingPathIn(directory, call.Param("file"));
    std::tm time{};
    if (GetFileUpdateTime(path, &time) == 0) {
        call.variables.SetText(call.name, call.Param("noexist"));
        return;
    }
    call.variables.SetFileUpdateTime(call.name, time, call.Param("format"));
}

void FileCrc(VarCall& call)
{
    // A plain file of the game directory, read through one buffer whatever its size.
    CFile file;
    if (file.Open(call.Param("file").c_str())) {
        call.variables.SetText(call.name, std::string());
        return;
    }
    const uint32_t kBufferSize = 1048576;
    std::vector<char> buffer(kBufferSize);
    boost::crc_32_type crc;
    for (uint32_t read; (read = file.Read(buffer.data(), kBufferSize)) != 0;) {
        crc.process_bytes(buffer.data(), read);
    }
    file.Close();
    call.variables.SetText(call.name, FormatHex(crc.checksum(), call.IsOn("zerox"), call.IsOn("caps")));
}

void GetFont(VarCall& call)
{
    std::vector<std::string> faces;
    EnumerateFontFamilies(faces, false, true, call.IsOn("monospace"), true);
    const bool vertical = call.IsOn("vertical");
    int64_t count = 0;
    for (const std::string& face : faces) {
        if ((!face.empty() && face[0] == '@') == vertical) {
            call.variables.SetText(call.Key(count++), face);
        }
    }
    call.variables.SetInt(call.Key("size"), static_cast<int32_t>(count));
}

// The services in the order they are tested; the names are compared exactly.
const std::pair<const char*, VarService> kVarServices[] = {
    {"var_exist", &VarExist},
    {"delete", &Delete},
    {"array", &Array},
    {"random", &Random},
    {"length", &Length},
    {"find", &Find},
    {"substr", &Substr},
    {"implode", &Implode},
    {"explode", &Explode},
    {"convert_encoding", &ConvertEncoding},
    {"to_utf8", &ToUtf8},
    {"to_sjis", &ToSjis},
    {"character_reference_to_utf8", &CharacterReferenceToUtf8},
    {"url_encode", &UrlEncodeService},
    {"url_decode", &UrlDecodeService},
    {"base64_encode", &Base64EncodeService},
    {"hmac_sha1_base64", &HmacSha1Base64},
    {"date", &Date},
    {"unixtime", &UnixTime},
    {"os", &Os},
    {"screen_width", &ScreenWidth},
    {"screen_height", &ScreenHeight},
    {"fullscreen", &FullScreen},
    {"get_message_layer_width", &MessageLayerWidth},
    {"get_message_layer_height", &MessageLayerHeight},
    {"get_message_tags", &MessageTags},
    {"get_backlog_size", &BackLogSize},
    {"get_backlog_tags", &BackLogTags},
    {"get_layer_info", &LayerInfo},
    {"get_sound_info", &SoundInfo},
    {"file_exist", &FileExist},
    {"file_update_time", &FileUpdateTime},
    {"file_crc", &FileCrc},
    {"get_font", &GetFont},
};

} // namespace

void CVordane::TagVar(CScriptBlock& block, bool)
{
    VarCall call{*this, block, *m_variables, Param(block, "name")};
    if (HasParam(block, "data")) {
        if (m_keyVariables.count(call.name) != 0) {
            AddSecret(Param(block, "data"));
        }
        m_variables->SetText(call.name, Param(block, "data"));
        return;
    }
    const std::string system = Param(block, "system");
    for (const auto& service : kVarServices) {
        if (system == service.first) {
            service.second(call);
            return;
        }
    }
}

std::string CVordane::RedactSecrets(const std::string& text) const
{
    return m_secrets.Redact(text);
}

void CVordane::AddSecret(const std::string& secret)
{
    m_secrets.Add(secret);
}

bool CVordane::IsFullScreen() const
{
    return m_fullScreenQuery ? m_fullScreenQuery() : false;
}

} // namespace vordane
