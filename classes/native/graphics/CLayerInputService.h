#pragma once

#include "classes/common/graphics/ILayerInput.h"

namespace vordane {

// Lets image layers ask the program's input service (CInput) about the mouse. Install one with
// ILayerInput::SetInstance before layers are made; it forwards to whatever CInput instance exists
// at each call, and answers "not pressed" at (0, 0) while there is none.
class CLayerInputService : public ILayerInput {
public:
    bool IsDecide(int key) override;
    bool IsDownEdge(int key) override;
    bool IsDown(int key) override;
    CPoint GetMousePoint() override;
    CPoint GetClientMousePoint() override;
};

} // namespace vordane
