#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace vordane {

class CInput;
class CSerializer;

// Binds the engine's actions (small integers of its choosing) to sets of key codes of the input
// service and answers whether an action was just pressed or is held. The wheel codes 136 and 137
// are kept apart, as flags per action.
class CKeyConfig {
public:
    // Takes the input service that exists now (CInput::GetInstance).
    CKeyConfig();
    virtual ~CKeyConfig();

    // Key 136 binds the wheel up, 137 the wheel down; any other key joins the action's set.
    void Assign(int action, int key);
    // Drops the action's keys and wheel bindings.
    void Unassign(int action);

    // One of the action's keys is held. A wheel binding consumes the notch it sees.
    bool IsDown(int action);
    // One of the action's keys went down in this frame.
    bool IsDecideAnyKey(int action);
    // As IsDecideAnyKey, but Alt+Enter (the full-screen switch) never counts for an action bound to Enter.
    bool IsDecide(int action);

    // The archive form of the saved key configuration: field 1 holds the bindings map (the wheel
    // bindings are not saved). Loading replaces the bindings only when field 1 is present and
    // whole; otherwise they stay as they are.
    void SaveBindings(CSerializer* archive);
    void LoadBindings(CSerializer* archive);

private:
    template<class Query>
    bool AnyKey(int action, Query query);

    CInput* m_input;
    std::map<int32_t, std::set<int32_t>> m_bindings;
    std::map<int32_t, bool> m_wheelUp;
    std::map<int32_t, bool> m_wheelDown;
};

} // namespace vordane
