// A control hosted in place in a container window of the test through the
// frame's own client site, as the frame hosts it: client site, in-place
// activation in the container's window at a given size.
#pragma once

#include "frame/ControlSite.h"
#include "tests/ui/uitest.h"

#include "platform/com/atlcom.h"
#include "platform/ui/oleidl.h"

#include <gtest/gtest.h>

namespace guitest {

// The container's side is the frame's own site; the control is placed at
// (0, 0, width, height) of the container.
class TestSite : public frame::ControlSite {
public:
    explicit TestSite(HWND container) : frame::ControlSite(container) {}
};

inline TestSite* MakeSite(HWND container) { return new TestSite(container); }

inline HRESULT Activate(IUnknown* control, frame::ControlSite* site, int width, int height)
{
    return frame::ControlSite::Activate(control, site, RECT{0, 0, width, height});
}
inline HRESULT Activate(IUnknown* control, frame::ControlSite* site, HWND, int width, int height)
{
    return Activate(control, site, width, height);
}

// The function call of a frame that opens a control.
inline const wchar_t* kFunctionCall = L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                                      L"<FDTFunctionCall func:functionId='0'/></FDT>";

} // namespace guitest
