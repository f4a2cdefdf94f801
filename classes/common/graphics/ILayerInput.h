#pragma once

#include "classes/common/geometry/CPoint.h"

namespace vordane {

// What image layers ask of the input service: the left button (key code 1) and the mouse point.
// The input service itself lives above this library, so the program installs an implementation
// that forwards to it; tests install their own.
class ILayerInput {
public:
    virtual ~ILayerInput() = default;

    virtual bool IsDecide(int key) = 0;
    virtual bool IsDownEdge(int key) = 0;
    virtual bool IsDown(int key) = 0;
    // In logical screen coordinates.
    virtual CPoint GetMousePoint() = 0;
    // In client-area pixels of the window.
    virtual CPoint GetClientMousePoint() = 0;

    // The process-wide instance that new layers take (null: layers see no mouse).
    static ILayerInput* GetInstance();
    static void SetInstance(ILayerInput* input);
};

} // namespace vordane
