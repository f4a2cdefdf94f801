#include "projects/vordane/save/CGuestPlay.h"

#include <utility>

#include "platform/os/GuestFiles.h"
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

namespace {

// Whether a stranger's playthrough lasts: from its Begin to its End it is the write judge in force,
// and its own flag says whether it still plays.
bool AGuestPlays()
{
    const auto* guest = dynamic_cast<const CGuestPlay*>(platform::GetWriteJudge());
    return guest != nullptr && guest->IsActive();
}

// A guest's file is one whose guest's seal holds under the player's key: a seal that a shared folder
// brought (forged, copied, or left beside a file changed since) hides nothing from the game. Only
// where a seal of a guest's form stands is anything read or coded.
class GuestMarks : public platform::IGuestFiles {
public:
    bool IsGuestFile(int folder, const std::string& leaf) override { return CSlotSeal::IsGuestsFile(folder, leaf); }
    // While a guest plays, a file it writes over stays its own (its mark is renewed after the write).
    void Changed(int folder, const std::string& leaf) override
    {
        if (!AGuestPlays()) {
            CSlotSeal::RemoveGuestMark(platform::PlaceBeside(folder, leaf));
        }
    }
};

} // namespace

void CGuestPlay::PassOverGuestFiles()
{
    static GuestMarks marks;
    platform::SetGuestFiles(&marks);
}

CGuestPlay::CGuestPlay(CSlotSeal& seal) : m_seal(seal)
{
    PassOverGuestFiles();
}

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
    // The engine's own seal beside a file whose change was judged a moment ago, or a guest's seal
    // written below before a new file of the guest's.
    if (purpose == platform::WRITE_SEAL) {
        return false;
    }
    std::string head;
    switch (platform::InspectAt(folder, leaf, 0, head)) {
    case platform::ENTRY_MISSING:
        // New files only of the engine's own kinds, known as the guest's before they stand there;
        // removing nothing changes nothing.
        if (RefusesPurpose(purpose)) {
            return true;
        }
        return purpose != platform::WRITE_REMOVE && m_seal.MarkGuestFile(folder, leaf);
    case platform::ENTRY_FILE:
        if (RefusesPurpose(purpose) || !m_seal.HoldsGuestSeal(folder, leaf)) {
            return true;
        }
        // Its own file, marked for its name alone before the new bytes stand there: its seal holds
        // for the bytes before until it follows them, and the file must never stand unmarked.
        return purpose != platform::WRITE_REMOVE && m_seal.MarkGuestFile(folder, leaf);
    default:
        return true;
    }
}

void CGuestPlay::MarkMade(const platform::FilePlace& place, std::initializer_list<std::string_view> pieces)
{
    if (m_active) {
        m_seal.SealGuestFile(place, pieces);
    } else {
        CSlotSeal::RemoveGuestMark(place);
    }
}

void CGuestPlay::ForgetRemoved(const platform::FilePlace& place)
{
    std::string head;
    if (platform::InspectPlace(place, 0, head) == platform::ENTRY_MISSING) {
        CSlotSeal::RemoveGuestMark(place);
    }
}

} // namespace vordane
