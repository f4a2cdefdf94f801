// The sound tags of CVordane: background music on the music manager, sound effects and voices on
// named channels of the effect manager, the volumes applied every frame, and the looping sounds
// recorded for saves.
#include "classes/common/pack/CVordanePackFileFactory.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/sound/CSoundLoaders.h"
#include "classes/common/sound/CSoundManager.h"
#include "classes/common/sound/CVorbisLoader.h"
#include "classes/common/sound/CWaveLoader.h"
#include "classes/native/sound/CSoundPlayerFactory.h"
#include "classes/native/stage/CStage.h"
#include "classes/native/window/CWindow.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// Prefix of the variable holding a channel's own gain: for a sound effect played with id "a", the
// variable "s.segain.a" is read when it starts and at each ApplyVolumes, and applied as the
// KEY_CHANNEL_GAIN factor.
const char* const kChannelGainPrefix = "s.segain.";

} // namespace

void CVordane::CreateSound()
{
    // Sounds are read like every asset: a loose file wins over a pack entry.
    std::shared_ptr<CFileFactory> files = m_stage ? m_stage->m_fileFactory : nullptr;
    // Without a stage, or a stage without a file factory, sounds come from the pack alone.
    if (!files)
        files = std::make_shared<CVordanePackFileFactory>();
    // The loaders must exist before the managers are made, since both managers take the same
    // loader set and the same player factory.
    m_soundLoaders = std::make_shared<CSoundLoaders>(files);
    CWindow* window = m_stage ? m_stage->m_window : nullptr;
    m_playerFactory = std::make_shared<CSoundPlayerFactory>(window ? window->GetHwnd() : nullptr);
    m_soundLoaders->AddLoader(std::make_shared<CVorbisLoader>());
    m_soundLoaders->AddLoader(std::make_shared<CWaveLoader>());
    m_musicManager = std::make_shared<CSoundManager>(m_playerFactory, m_soundLoaders);
    m_effectManager = std::make_shared<CSoundManager>(m_playerFactory, m_soundLoaders);
}

// Sound ids belong to the manager that loaded them, so the music ids and the channel map are
// cleared together with the new managers; a kept id would point at a sound the new manager never
// loaded.
void CVordane::ResetSound()
{
    m_musicSoundId = 0;
    m_secondMusicSoundId = 0;
    m_effectChannels.clear();
    m_musicManager = std::make_shared<CSoundManager>(m_playerFactory, m_soundLoaders);
    m_effectManager = std::make_shared<CSoundManager>(m_playerFactory, m_soundLoaders);
}

// Writes a volume to a manager only when it differs from the current one, so calling this every
// frame costs a comparison while nothing changes.
void CVordane::ApplyVolumes()
{
    const int32_t musicVolume = m_variables->GetInt("s.bgmvol");
    const int32_t effectVolume = m_variables->GetInt("s.sevol");
    if (m_musicManager->GetVolume() != musicVolume)
        m_musicManager->SetVolume(musicVolume);
    if (m_effectManager->GetVolume() != effectVolume)
        m_effectManager->SetVolume(effectVolume);

    // Channels whose sound has stopped are collected first and erased after the loop, because
    // erasing from m_effectChannels inside the range-for would invalidate its iterator.
    std::vector<std::string> ended;
    for (const auto& channel : m_effectChannels) {
        if (m_effectManager->IsPlaying(channel.second) == 0) {
            ended.push_back(channel.first);
            continue;
        }
        CVariant* gain = m_variables->Find(kChannelGainPrefix + channel.first);
        // A channel with no gain variable keeps whatever factor it already has.
        if (gain == nullptr)
            continue;
        const int32_t value = gain->GetInt();
        if (value != m_effectManager->GetVolumeFactor(channel.second, CSoundManager::KEY_CHANNEL_GAIN))
            m_effectManager->SetVolumeFactor(channel.second, CSoundManager::KEY_CHANNEL_GAIN, value, 0);
    }
    for (const std::string& name : ended)
        m_effectChannels.erase(name);
}

// True only in auto mode, and only while one of the listed channels plays a sound once: a looping
// sound on such a channel, or a channel not in m_effectChannels, never holds auto mode.
bool CVordane::IsAutoModeHeldBySound()
{
    if (!m_autoMode)
        return false;
    for (const std::string& name : m_autoModeSoundChannels) {
        const auto channel = m_effectChannels.find(name);
        if (channel != m_effectChannels.end() &&
            m_effectManager->IsPlaying(channel->second) == ISoundPlayer::STATE_ONCE)
            return true;
    }
    return false;
}

void CVordane::LogMissingSound(const CScriptBlock& block)
{
    LogScriptMessage(1, block, "[%s file=\"%s\"] %s", block.GetTagName().c_str(), Param(block, "file").c_str(),
                     GameText("指定されたファイルは見つからないか、非対応形式です。").c_str());
}

// ---- Music -----------------------------------------------------------------------------------

void CVordane::StartMusic(CScriptBlock& block, bool replay, uint64_t refusals)
{
    // An id of 0 means the load failed. The refusal count taken before Load lets
    // StoppedAtSaveBound tell a load stopped by the save bound, which has logged its own line,
    // from a missing file.
    if (m_musicSoundId == 0) {
        if (!StoppedAtSaveBound(refusals))
            LogMissingSound(block);
        // The music that played before has stopped or is fading out: a loaded game must not
        // bring it back.
        if (!replay)
            m_saveData->SetMusicLoop(false);
        return;
    }
    if (HasParam(block, "gain"))
        m_musicManager->SetGain(m_musicSoundId, IntParam(block, "gain"));
    if (HasParam(block, "pan"))
        m_musicManager->SetPan(m_musicSoundId, IntParam(block, "pan"), 0);
    // Music loops unless told exactly "0".
    const bool loop = !(HasParam(block, "loop") && Param(block, "loop") == "0");
    // The time parameter is passed to Play, 0 when absent.
    m_musicManager->Play(m_musicSoundId, IntParam(block, "time"), loop);
    // Only a looping start is recorded with its whole block, so a loaded game replays this very
    // tag with its gain, pan and time.
    if (!replay) {
        m_saveData->SetMusicLoop(loop);
        if (loop)
            m_saveData->GetMusicLoopTag() = block;
    }
}

void CVordane::TagSPlay(CScriptBlock& block, bool replay)
{
    // Both tracks stop at once, the one still fading out from an [sxfade] too, so nothing old
    // overlaps the new music.
    m_musicManager->Stop(m_musicSoundId, 0);
    m_musicManager->Stop(m_secondMusicSoundId, 0);
    const uint64_t refusals = GetSaveRefusals();
    m_musicSoundId = m_musicManager->Load(Param(block, "file"), false);
    m_secondMusicSoundId = 0;
    StartMusic(block, replay, refusals);
}

void CVordane::TagSXFade(CScriptBlock& block, bool replay)
{
    // Any track still fading from an earlier cross-fade is cut now, because its id is about to be
    // overwritten and could not be stopped later.
    m_musicManager->Stop(m_secondMusicSoundId, 0);
    m_secondMusicSoundId = m_musicSoundId;
    const uint64_t refusals = GetSaveRefusals();
    m_musicSoundId = m_musicManager->Load(Param(block, "file"), false);
    // The two fades overlap exactly: the old music goes over the new one's fade-in time.
    m_musicManager->Stop(m_secondMusicSoundId, IntParam(block, "time"));
    StartMusic(block, replay, refusals);
}

void CVordane::TagSFadeOut(CScriptBlock& block, bool replay)
{
    m_musicManager->Stop(m_musicSoundId, IntParam(block, "time"));
    // Fading out ends the loop, so a loaded game starts silent; during replay the record is left
    // as it is.
    if (!replay)
        m_saveData->SetMusicLoop(false);
}

void CVordane::TagSFade(CScriptBlock& block, bool replay)
{
    // Changing the recorded tag's gain makes StartMusic's SetGain apply the faded value when the
    // slot is replayed.
    m_musicManager->SetVolumeFactor(m_musicSoundId, CSoundManager::KEY_GAIN, IntParam(block, "gain"),
                                    IntParam(block, "time"));
    // A loaded game plays the music at the gain it was faded to.
    if (!replay)
        m_saveData->GetMusicLoopTag().GetParams()["gain"] = Param(block, "gain");
}

void CVordane::TagSPan(CScriptBlock& block, bool replay)
{
    m_musicManager->SetPan(m_musicSoundId, IntParam(block, "pan"), IntParam(block, "time"));
    if (!replay)
        m_saveData->GetMusicLoopTag().GetParams()["pan"] = Param(block, "pan");
}

// ---- Sound effects and voices ------------------------------------------------------------------

void CVordane::TagSePlay(CScriptBlock& block, bool replay)
{
    const std::string channel = Param(block, "id");
    // The old sound on the channel stops at once even when the new one fails; its stopped id then
    // stays in the map until ApplyVolumes drops it.
    const auto previous = m_effectChannels.find(channel);
    if (previous != m_effectChannels.end())
        m_effectManager->Stop(previous->second, 0);
    // When nothing new plays, the channel's old loop, now stopped, must not come back with a
    // loaded game.
    auto forgetLoop = [&]() {
        if (!replay)
            m_saveData->GetSoundLoops().erase(channel);
    };
    // While skipping, a skippable effect does not play at all, and the channel's old loop is
    // forgotten as well.
    if (HasParam(block, "skippable") && IntParam(block, "skippable") != 0 && IsSkipping()) {
        forgetLoop();
        return;
    }
    // Effects play once unless told otherwise; a sound played once is held whole.
    const bool loop = IsParamOn(block, "loop");
    const uint64_t refusals = GetSaveRefusals();
    const int32_t id = m_effectManager->Load(Param(block, "file"), !loop);
    if (id == 0) {
        if (!StoppedAtSaveBound(refusals))
            LogMissingSound(block);
        forgetLoop();
        return;
    }
    // The channel gets the new id only after a successful load.
    m_effectChannels[channel] = id;
    if (HasParam(block, "gain"))
        m_effectManager->SetGain(id, IntParam(block, "gain"));
    if (HasParam(block, "pan"))
        m_effectManager->SetPan(id, IntParam(block, "pan"), 0);
    // The channel gain is set before Play, so the sound starts at the right volume instead of
    // correcting itself a frame later.
    if (CVariant* gain = m_variables->Find(kChannelGainPrefix + channel))
        m_effectManager->SetVolumeFactor(id, CSoundManager::KEY_CHANNEL_GAIN, gain->GetInt(), 0);
    m_effectManager->Play(id, IntParam(block, "time"), loop);
    // A one-shot still overwrites the channel's record, with an empty block, so an earlier loop on
    // the same channel is no longer replayed.
    if (!replay)
        m_saveData->GetSoundLoops()[channel] = loop ? block : CScriptBlock();
}

void CVordane::TagSeFadeOut(CScriptBlock& block, bool replay)
{
    const std::string channel = Param(block, "id");
    // A loop whose player failed has left the channels already, but its record would restart it
    // with every loaded game.
    if (!replay)
        m_saveData->GetSoundLoops().erase(channel);
    const auto found = m_effectChannels.find(channel);
    // The entry stays in m_effectChannels while the fade runs; ApplyVolumes removes it once the
    // manager reports it stopped.
    if (found != m_effectChannels.end())
        m_effectManager->Stop(found->second, IntParam(block, "time"));
}

void CVordane::TagSeFade(CScriptBlock& block, bool replay)
{
    const std::string channel = Param(block, "id");
    const auto found = m_effectChannels.find(channel);
    if (found == m_effectChannels.end())
        return;
    m_effectManager->SetVolumeFactor(found->second, CSoundManager::KEY_GAIN, IntParam(block, "gain"),
                                     IntParam(block, "time"));
    // The recorded loop's gain follows the fade, so a loaded game restarts the loop at the faded
    // gain.
    if (!replay)
        m_saveData->GetSoundLoops()[channel].GetParams()["gain"] = Param(block, "gain");
}

void CVordane::TagSePan(CScriptBlock& block, bool replay)
{
    const std::string channel = Param(block, "id");
    const auto found = m_effectChannels.find(channel);
    if (found == m_effectChannels.end())
        return;
    m_effectManager->SetPan(found->second, IntParam(block, "pan"), IntParam(block, "time"));
    if (!replay)
        m_saveData->GetSoundLoops()[channel].GetParams()["pan"] = Param(block, "pan");
}

void CVordane::TagVoice(CScriptBlock& block, bool replay)
{
    // A loaded page does not speak again; the back log replays voices as [seplay].
    if (replay)
        return;
    // A voice is played exactly like a sound effect on its id's channel, and then recorded in the
    // page, so the back log can play it again.
    TagSePlay(block, false);
    RecordPageTag(block);
}

void CVordane::TagVoiceEnd(CScriptBlock& block, bool replay)
{
    // Only recorded in the page.
    if (!replay)
        RecordPageTag(block);
}

} // namespace vordane
