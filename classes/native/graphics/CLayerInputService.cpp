/*
 * Each query looks the input service up anew, so a CInput made or destroyed after this object
 * still counts. Without one, keys read as not pressed and points are default-made.
 */
#include "classes/native/graphics/CLayerInputService.h"

#include "classes/native/input/CInput.h"

namespace vordane {

bool CLayerInputService::IsDecide(int key)
{
    CInput* input = CInput::GetInstance();
    return input && input->IsDecide(key);
}

bool CLayerInputService::IsDownEdge(int key)
{
    CInput* input = CInput::GetInstance();
    return input && input->IsDownEdge(key);
}

bool CLayerInputService::IsDown(int key)
{
    CInput* input = CInput::GetInstance();
    return input && input->IsDown(key);
}

CPoint CLayerInputService::GetMousePoint()
{
    CInput* input = CInput::GetInstance();
    return input ? input->GetMousePoint() : CPoint();
}

CPoint CLayerInputService::GetClientMousePoint()
{
    CInput* input = CInput::GetInstance();
    return input ? input->GetClientMousePoint() : CPoint();
}

} // namespace vordane
