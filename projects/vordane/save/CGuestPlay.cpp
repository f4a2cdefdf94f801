#include "projects/vordane/save/CGuestPlay.h"

#include <utility>

#include "projects/vordane/save/CSlotSeal.h"

namespace vordane {

const char* const CGuestPlay::kFileRefused =
    "他所から来たスロットを遊ぶ間は、そのプレイで作ったもの以外のファイルを変えられないため、無視します。 file:";
const char* const CGuestPlay::kLuaWriteRefused =
    "他所から来たスロットを遊ぶ間は、Luaはファイルを書き込めず、消すことも名前を変えることもできないため、無視します。 file:";
const char* const CGuestPlay::kTransferRefused =
    "他所から来たスロットを遊ぶ間は、ファイルを送ることも受け取ることもできないため、無視します。 file:";
const char* const CGuestPlay::kSyncRefused = "他所から来たスロットを遊ぶ間は、セーブサーバと同期しないため、何もしません。";
const char* const CGuestPlay::kCommandRefused =
    "他所から来たスロットを遊ぶ間は、Luaはプログラムを実行できないため、無視します。 command:";
const char* const CGuestPlay::kPluginRefused =
    "他所から来たスロットを遊ぶ間は、プラグインを読み込まないため、無視します。 file:";

CGuestPlay::CGuestPlay(CSlotSeal& seal) : m_seal(seal) {}

CGuestPlay::~CGuestPlay()
{
    End();
}

void CGuestPlay::Begin(Copy copy)
{
    m_copy = std::move(copy);
    if (!m_active) {
        m_active = true;
        m_previousJudge = platform::SetWriteJudge(this);
    }
}

CGuestPlay::Copy CGuestPlay::End()
{
    if (m_active) {
        m_active = false;
        // Another judge put in force meanwhile (a second engine's) stays.
        if (platform::GetWriteJudge() == this) {
            platform::SetWriteJudge(m_previousJudge);
        }
        m_previousJudge = nullptr;
    }
    Copy copy;
    copy.swap(m_copy);
    return copy;
}

const std::string* CGuestPlay::FindCopy(uint8_t kind) const
{
    const auto found = m_copy.find(kind);
    return found != m_copy.end() ? &found->second : nullptr;
}

void CGuestPlay::StoreCopy(uint8_t kind, std::string bytes)
{
    m_copy[kind] = std::move(bytes);
}

bool CGuestPlay::RefusesWrite(int folder, const std::string& leaf, platform::WRITE_PURPOSE purpose)
{
    if (!m_active) {
        return false;
    }
    // The engine's own seal beside a file whose change was judged a moment ago.
    if (purpose == platform::WRITE_SEAL) {
        return false;
    }
    std::string head;
    switch (platform::InspectAt(folder, leaf, 0, head)) {
    case platform::ENTRY_MISSING:
        // New files only of the engine's own kinds; removing nothing changes nothing.
        return RefusesPurpose(purpose);
    case platform::ENTRY_FILE:
        return RefusesPurpose(purpose) || !m_seal.HoldsGuestSeal(folder, leaf);
    default:
        return true;
    }
}

void CGuestPlay::MarkMade(const platform::FilePlace& place, std::initializer_list<std::string_view> pieces)
{
    if (m_active) {
        m_seal.SealGuestFile(place, pieces);
    }
}

void CGuestPlay::ForgetRemoved(const platform::FilePlace& place)
{
    if (!m_active) {
        return;
    }
    const platform::FilePlace seal = platform::PlaceBeside(place, place.leaf + CSlotSeal::kSuffix);
    std::string head;
    if (platform::InspectPlace(seal, 0, head) == platform::ENTRY_FILE) {
        platform::RemoveFileAt(seal, platform::WRITE_SEAL);
    }
}

} // namespace vordane
