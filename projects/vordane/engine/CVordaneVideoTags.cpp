// The video tag of CVordane: a full-screen video that the engine waits for (the stage's video
// player), or an MJA movie played in a layer of the tree.
#include <memory>
#include <string>

#include "classes/common/file/CFile.h"
#include "classes/common/image/CMja.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/video/CVideo.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

const char* const kMovieNotFound = "指定されたファイルは見つかりません。";
const char* const kMovieNotSupported = "指定されたファイルは非対応形式です。";

CVideo* StageVideo(const std::shared_ptr<CStage>& stage) { return stage ? stage->m_video.get() : nullptr; }

} // namespace

void CVordane::TagVideo(CScriptBlock& block, bool replay)
{
    if (HasParam(block, "id")) {
        PlayVideoLayer(block, replay);
        return;
    }
    // A loaded game does not play the video again, whatever its records hold.
    if (replay) {
        return;
    }
    // A plain path, never from the pack. A video that does not start is not playing, so the
    // wait below ends on the next frame. A missing file is reported; one that is there but does
    // not play is not, for only the player's machine may lack FFmpeg.
    const std::string file = Param(block, "file");
    CVideo* video = StageVideo(m_stage);
    CFile plain;
    if (video && video->Open(file) && plain.Open(file.c_str()))
        LogScriptMessage(1, block, "[%s file=\"%s\"] %s", block.GetTagName().c_str(), file.c_str(),
                         GameText(kMovieNotFound).c_str());
    m_videoSkipMode = HasParam(block, "skip") ? IntParam(block, "skip") : 1;
    // Nothing is recorded.
    SetStatus(STATUS_VIDEO);
}

void CVordane::ExamineVideoWait()
{
    CVideo* video = StageVideo(m_stage);
    if (!video || !video->IsPlaying())
        LeaveWait();
    if ((m_videoSkipMode == 1 && (m_keyConfig->IsDecide(ACTION_DECIDE) || IsSkipping())) ||
        (m_videoSkipMode == 2 && m_keyConfig->IsDecide(ACTION_RCLICK_IN))) {
        if (video)
            video->Close();
        LeaveWait();
        SetEngineVariable("s.clickskip", 1);
    }
}

void CVordane::PlayVideoLayer(const CScriptBlock& block, bool replay)
{
    if (!m_stage || !m_stage->m_rootLayer || !m_stage->m_layerFactory || !m_stage->m_surfaceFactory)
        return;
    const std::string file = Param(block, "file");
    auto movieFile = std::make_shared<CVordanePackFile>();
    if (movieFile->Open(file.c_str()) && movieFile->Open((file + ".mja").c_str())) {
        LogScriptMessage(1, block, "[%s file=\"%s\"] %s", block.GetTagName().c_str(), file.c_str(),
                         GameText(kMovieNotFound).c_str());
        return;
    }
    const uint64_t refusals = GetSaveRefusals();
    auto movie = std::make_shared<CMja>();
    std::shared_ptr<ISurface> surface = m_stage->m_surfaceFactory->Create();
    if (!surface || movie->Open(surface, movieFile, IsParamOn(block, "loop"))) {
        if (!StoppedAtSaveBound(refusals))
            LogScriptMessage(1, block, "[%s file=\"%s\"] %s", block.GetTagName().c_str(), file.c_str(),
                             GameText(kMovieNotSupported).c_str());
        return;
    }
    // A save's movie whose first picture is past the bound is not made: it would show nothing.
    if (StoppedAtSaveBound(refusals))
        return;
    std::shared_ptr<ILayer> layer = m_stage->m_layerFactory->Create();
    if (!layer)
        return;
    layer->SetImage(surface);
    layer->SetAnchorX(layer->GetWidth() / 2);
    layer->SetAnchorY(layer->GetHeight() / 2);
    // The node advances the movie each time it is drawn. A save's movie counts in the area its
    // layers draw, for as long as it lives, as a picture does.
    const auto node = std::make_shared<CVordaneLayer>(m_stage->m_surfaceCache, layer, movie);
    const std::string id = Param(block, "id");
    if (node->ChargeNode() || GetSavedBlockRun().RefusesDrawnArea(block, *m_stage->m_rootLayer, id, *node))
        return;
    RemoveLayer(id, replay);
    m_stage->m_rootLayer->SetChild(id, node);
    if (!replay)
        m_saveData->SetLayerRecord(id, block);
}

} // namespace vordane
