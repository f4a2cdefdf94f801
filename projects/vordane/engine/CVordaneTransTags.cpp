// The transition and screenshot tags of CVordane: [trans] shows the edited page of the layer
// tree at once, by a cross-fade or through a rule image; [takess] captures the screen and
// [savess] writes the capture as a PNG file into the save directory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "classes/common/file/CFileName.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/image/CPng.h"
#include "classes/common/ini/CIni.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/PathInside.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

const char* const kRuleNotLoaded = "エクスターナルトランジション用のルール画像が読み込めません。";
const char* const kRuleNotGrey = "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";
const char* const kBadParameter = "不正なパラメータです。";
const char* const kOutsideSaveDirectory = "保存先のフォルダの外には書き込めません（絶対パスと\"..\"は使えません）。";

// The screenshot encoder starts with this much room and grows as it must.
constexpr int32_t kPngBufferSize = 102400;

const char* const kOverSaveFile = "セーブデータの上にはスクリーンショットを保存できないため、無視します。 file:";
const char* const kNonFileSetAside = "スクリーンショットの場所にあったファイルではないものを別の名前で残しました file:";
const char* const kUnreadableSetAside =
    "スクリーンショットの場所にあった読み込めないファイルを別の名前で残しました file:";
const char* const kDamagedSetAside =
    "スクリーンショットの場所にあった壊れているか種類の違うセーブデータを別の名前で残しました file:";

enum SHOT_WRITE : int32_t {
    SHOT_WRITTEN = 0,
    SHOT_FAILED,
    // The name is that of a save file: a slot, the automatic save, the global or system data.
    SHOT_OVER_SAVE_FILE,
    // A stranger's playthrough may not change the file there.
    SHOT_REFUSED,
};

// Writes the bytes to the file of the name inside the directory, making the folders the name
// holds; the file is replaced whole or not at all, in the folder its check opened, and never when
// it is a save file, whoever names it: the player's save would be lost to a picture. A stranger's
// playthrough writes a new picture, or over one it made, and knows it as its own; the player's
// own play writes over one it made, whatever it holds, and the picture is the player's again. In
// the player's own play a folder, a pipe, a socket or a file that cannot be read at the name is set
// aside first (its new name in aside, the line that tells it in message), or every later thumbnail
// there would fail; so is a file beginning "BOW" that reads as no save file where the saves have a
// folder of their own, which holds none of the game's files.
SHOT_WRITE WriteShot(CSaveData& saveData, const std::string& directory, const std::string& name, std::string_view bytes,
                     std::string& aside, const char*& message)
{
    CGuestPlay& guest = saveData.GetGuest();
    platform::FilePlace place;
    switch (OpenFilePlace(directory, name, true, place)) {
    case platform::FOLDER_OPENED:
        break;
    case platform::FOLDER_DENIED:
        // A stranger's playthrough makes no folder on the way.
        return SHOT_REFUSED;
    default:
        return SHOT_FAILED;
    }
    std::string head;
    int64_t size = -1;
    const platform::ENTRY_KIND entry = platform::InspectPlace(place, 3, head, &size);
    const bool unreadable = entry == platform::ENTRY_FILE && size < 0;
    bool damagedSave = false;
    if (entry == platform::ENTRY_FILE && head == "BOW" &&
        !saveData.GetSeal().HoldsGuestSeal(place.folder.GetDescriptor(), place.leaf)) {
        // A guest is refused before anything of the file is read.
        if (!IsSaveFolderSeparate() || guest.IsActive() || saveData.HoldsSaveFile(place, name)) {
            return SHOT_OVER_SAVE_FILE;
        }
        damagedSave = true;
    }
    if (guest.RefusesWrite(place, platform::WRITE_PICTURE)) {
        return SHOT_REFUSED;
    }
    bool failed = false;
    if (unreadable || damagedSave) {
        failed = CSaveData::SetAsideAt(place, aside);
        message = unreadable ? kUnreadableSetAside : kDamagedSetAside;
    } else {
        failed = CSaveData::SetAsideNonFile(place, aside);
        message = kNonFileSetAside;
    }
    if (failed || platform::WriteFileAtomically(place, {bytes}, platform::WRITE_PICTURE)) {
        guest.ForgetRemoved(place);
        return SHOT_FAILED;
    }
    guest.MarkMade(place, {bytes});
    return SHOT_WRITTEN;
}

} // namespace

void CVordane::TagTrans(CScriptBlock& block, bool)
{
    const std::string type = Param(block, "type");
    if (type == "0") {
        if (m_stage) {
            m_stage->EndTransition();
        }
        // The next tag runs a frame later, as it does after [exec]. A [takess] needs no such
        // wait: the capture itself draws what was not drawn yet.
        WaitOneFrame();
        return;
    }
    if (type == "1") {
        StopScreenTween();
        StartScreenFade(IntParam(block, "time"));
    } else if (type == "2") {
        if (!StartRuleTransition(block)) {
            return;
        }
    } else {
        return;
    }
    const std::string input = Param(block, "input");
    bool skippable = true;
    if (HasParam(block, "input")) {
        if (input == "0") {
            skippable = false;
        } else if (input == "2") {
            skippable = IsSkipping();
        }
    }
    SetStatus(skippable ? STATUS_TRANSITION : STATUS_WAIT);
}

void CVordane::StopScreenTween()
{
    // A transition started over a running one replaces it: the old tween must not end the new
    // transition, flip the page again and leave the wait a second time.
    if (m_screenTween != 0) {
        const int32_t tween = m_screenTween;
        m_screenTween = 0;
        StopTween(tween);
    }
}

bool CVordane::StartRuleTransition(const CScriptBlock& block)
{
    auto rule = std::make_shared<CSurface>();
    const uint64_t refusals = GetSaveRefusals();
    if (!m_stage || !m_stage->m_imageLoaders || !m_stage->m_ruleSurface ||
        m_stage->m_imageLoaders->Load(rule, Param(block, "rule").c_str())) {
        if (!StoppedAtSaveBound(refusals)) {
            LogScriptMessage(1, block, "%s", GameText(kRuleNotLoaded).c_str());
        }
        return false;
    }
    if (rule->GetPixelBits() != ISurface::PIXEL_BITS_8) {
        LogScriptMessage(1, block, "%s", GameText(kRuleNotGrey).c_str());
        return false;
    }
    if (rule->GetWidth() == m_stage->GetWidth() && rule->GetHeight() == m_stage->GetHeight()) {
        m_stage->m_ruleSurface = rule;
    } else {
        TileSurface(*m_stage->m_ruleSurface, *rule);
    }
    StopScreenTween();
    m_stage->m_transitionMode = CStage::TRANSITION_RULE;
    const int32_t vague = IntParam(block, "vague");
    m_stage->m_vague = vague;
    // Wrapping arithmetic: the vague comes from the script and may be at the ends of the range.
    const int32_t from = int32_t(0u - uint32_t(vague));
    const int32_t to = int32_t(255u + uint32_t(vague));
    m_stage->SetTransitionThreshold(from);
    const std::weak_ptr<CStage> stage = m_stage;
    auto* tween = new TTween<int>(
        [stage](int threshold) {
            if (const std::shared_ptr<CStage> alive = stage.lock()) {
                alive->SetTransitionThreshold(threshold);
            }
        },
        from, to, IntParam(block, "time"), 0);
    tween->SetOnFinish([this]() { OnTransitionFinished(); });
    m_screenTween = RegisterTween(tween);
    return true;
}

void CVordane::TagTakeSs(CScriptBlock&, bool)
{
    if (m_stage) {
        m_stage->TakeScreenShot();
    }
}

void CVordane::TagSaveSs(CScriptBlock& block, bool)
{
    if (!m_stage) {
        return;
    }
    const int32_t width = HasParam(block, "width") ? IntParam(block, "width") : m_stage->GetWidth();
    const int32_t height = HasParam(block, "height") ? IntParam(block, "height") : m_stage->GetHeight();
    // Bounded like every surface: a size from the script must not become a huge allocation.
    if (width < 1 || height < 1 || int64_t(width) * int64_t(height) * 4 > CSurface::MAX_BYTES) {
        LogScriptMessage(1, block, "%s", GameText(kBadParameter).c_str());
        return;
    }
    const std::string file = Param(block, "file");
    std::string name = file;
    if (CFileName(name).GetExtension().empty()) {
        name += ".png";
    }
    // The name may come from player text or downloaded data through "$": it stays inside the
    // save directory.
    if (platform::LeavesDirectory(name)) {
        LogScriptMessage(1, block, "[%s file=\"%s\"] %s", block.GetTagName().c_str(), file.c_str(),
                         GameText(kOutsideSaveDirectory).c_str());
        return;
    }
    // Nothing captured yet: no file rather than an empty or broken one.
    const std::shared_ptr<ISurface> screen = m_stage->CaptureScreen(width, height);
    if (!screen) {
        return;
    }
    SPngBuffer buffer = {static_cast<uint8_t*>(std::malloc(kPngBufferSize)), kPngBufferSize, 0};
    if (!buffer.data) {
        return;
    }
    CPng png;
    // Missing or relative, the setting names no folder: relative names would depend on wherever
    // the process stands.
    const std::string directory = FolderSetting("SaveDataPath");
    SHOT_WRITE written = SHOT_FAILED;
    std::string aside;
    const char* setAside = kNonFileSetAside;
    if (!png.Encode(screen, &buffer, -1) && !directory.empty()) {
        written = WriteShot(*m_saveData, directory, name,
                            std::string_view(reinterpret_cast<const char*>(buffer.data), size_t(buffer.size)), aside,
                            setAside);
    }
    std::free(buffer.data);
    if (!aside.empty()) {
        LogScriptMessage(2, block, "[%s] %s%s->%s", block.GetTagName().c_str(), GameText(setAside).c_str(),
                         name.c_str(), aside.c_str());
    }
    if (written == SHOT_OVER_SAVE_FILE || written == SHOT_REFUSED) {
        LogScriptMessage(1, block, "[%s] %s%s", block.GetTagName().c_str(),
                         GameText(written == SHOT_REFUSED ? CGuestPlay::kFileRefused : kOverSaveFile).c_str(),
                         name.c_str());
        return;
    }
    if (m_stage->m_surfaceCache) {
        m_stage->m_surfaceCache->Discard(file);
    }
}

} // namespace vordane
