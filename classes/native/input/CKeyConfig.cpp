#include "classes/native/input/CKeyConfig.h"

#include "classes/common/archive/CSerializer.h"
#include "classes/native/input/CInput.h"
#include "platform/input/VirtualKeys.h"

namespace vordane {

namespace {
constexpr int32_t kBindingsField = 1;
}

CKeyConfig::CKeyConfig() : m_input(CInput::GetInstance())
{
}

CKeyConfig::~CKeyConfig() = default;

void CKeyConfig::Assign(int action, int key)
{
    if (key == CInput::kWheelUp) {
        m_wheelUp[action] = true;
    } else if (key == CInput::kWheelDown) {
        m_wheelDown[action] = true;
    } else {
        m_bindings[action].insert(key);
    }
}

void CKeyConfig::Unassign(int action)
{
    m_bindings[action].clear();
    m_wheelUp[action] = false;
    m_wheelDown[action] = false;
}

template<class Query>
bool CKeyConfig::AnyKey(int action, Query query)
{
    // Lookups insert empty entries on purpose: the saved map keeps the shape it has always had.
    const bool wheelUp = m_wheelUp[action];
    const bool wheelDown = m_wheelDown[action];
    const std::set<int32_t>& keys = m_bindings[action];
    if (m_input == nullptr) {
        return false;
    }
    // Both directions are asked, so a notch pending in each is consumed by one call.
    const bool up = wheelUp && (m_input->*query)(CInput::kWheelUp);
    const bool down = wheelDown && (m_input->*query)(CInput::kWheelDown);
    if (up || down) {
        return true;
    }
    for (int32_t key : keys) {
        if ((m_input->*query)(key)) {
            return true;
        }
    }
    return false;
}

bool CKeyConfig::IsDown(int action)
{
    return AnyKey(action, &CInput::IsDown);
}

bool CKeyConfig::IsDecideAnyKey(int action)
{
    return AnyKey(action, &CInput::IsDecide);
}

bool CKeyConfig::IsDecide(int action)
{
    if (!IsDecideAnyKey(action)) {
        return false;
    }
    const std::set<int32_t>& keys = m_bindings[action];
    if (keys.count(platform::VK_RETURN) != 0 && m_input->IsDown(platform::VK_MENU) &&
        m_input->IsDecide(platform::VK_RETURN)) {
        return false;
    }
    return true;
}

void CKeyConfig::SaveBindings(CSerializer* archive)
{
    archive->Write(m_bindings, kBindingsField);
}

void CKeyConfig::LoadBindings(CSerializer* archive)
{
    // Damaged data must not leave the player with half a configuration (no decide key at all).
    std::map<int32_t, std::set<int32_t>> loaded;
    if (!archive->Read(loaded, kBindingsField)) {
        m_bindings = std::move(loaded);
    }
}

} // namespace vordane
