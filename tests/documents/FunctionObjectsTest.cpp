/*
 * Checks when function objects report themselves enabled, how their labels are looked up, and how
 * a function tied to an ActiveX control reacts to that control opening and closing. Plain
 * functions take their answer from an attached status, which a test changes between queries. The
 * control test links a function, a UI manager and a recording frame, and needs COM running before
 * any of them is built.
 */
#include "DTMStateMachine.h"
#include "FunctionActiveX.h"
#include "FunctionBase.h"
#include "UIManager.h"

#include "DocumentsSupport.h"

#include <gtest/gtest.h>

using namespace documentstest;

TEST(FunctionObjects, NewFunctionAnswersWithoutConsultingTheStatus)
{
    // No SetStatus call comes first, so every answer here has to come from the function's own
    // defaults.
    CFunctionBase function(4);
    EXPECT_EQ(function.GetId(), 4);
    for (LONG phase = 0; phase <= 4; ++phase)
        EXPECT_TRUE(function.IsEnabled(phase)) << phase;
    EXPECT_TRUE(function.IsVisible(1));
    EXPECT_FALSE(function.IsChecked(1));
    EXPECT_FALSE(function.HasLabel());
    EXPECT_FALSE(function.HasName());
}

TEST(FunctionObjects, AvailabilityFollowsTheCommunicationStates)
{
    Status status;
    CFunctionBase online(1), offline(2), always(3), other(4);
    online.SetAvailability(AvailableOnline);
    offline.SetAvailability(AvailableOffline);
    // The cast forces in 7, which is expected to restrict nothing, just like the untouched default
    // of the third function.
    other.SetAvailability(static_cast<FunctionAvailability>(7));
    for (CFunctionBase* f : {&online, &offline, &always, &other})
        f->SetStatus(&status);
    for (LONG state = DTM_STATE_UP; state <= DTM_STATE_ZOMBIE; ++state) {
        status.state = static_cast<EDTMState>(state);
        // Online and offline functions are exact opposites over this set. DTM_STATE_GOING_OFFLINE
        // still counts as communicating, so there the online function is enabled and the offline
        // one is not.
        const bool communicating = state == DTM_STATE_COMMUNICATION_SET || state == DTM_STATE_GOING_OFFLINE || state == DTM_STATE_ONLINE ||
                                   state == DTM_STATE_GOING_ONLINE;
        EXPECT_EQ(online.IsEnabled(0), communicating) << state;
        EXPECT_EQ(offline.IsEnabled(0), !communicating) << state;
        EXPECT_TRUE(always.IsEnabled(0));
        EXPECT_TRUE(other.IsEnabled(0));
    }
}

TEST(FunctionObjects, LabelsAreTextKeysWhereTheLanguageKnowsThem)
{
    CLanguageSupport::GetInstance()->AddText(L"DTMCoreImplCallbackInitialize01", L"Scan the bus");
    CFunctionBase known(1), plain(2);
    known.SetLabel(L"DTMCoreImplCallbackInitialize01");
    plain.SetLabel(L"documentstest.NotAKey");
    EXPECT_TRUE(known.HasLabel());
    EXPECT_EQ(known.GetLabel().str(), L"Scan the bus");
    EXPECT_EQ(plain.GetLabel().str(), L"documentstest.NotAKey");
}

TEST(FunctionObjects, UserInterfaceFunctionIsDisabledWhileItsControlIsOpen)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        // The inner block destroys the frame, manager and XML pointers before CoUninitialize runs;
        // releasing COM objects after it would be invalid.
        doctest::RecordingFrame frame;
        CUIManager ui;
        ui.Initialize(&frame, &frame);
        CFunctionActiveX view(2, L"ZelModbusDTM_GUI.ZELmodbusView", &ui);
        EXPECT_EQ(view.GetProgId().str(), L"ZelModbusDTM_GUI.ZELmodbusView");
        EXPECT_TRUE(view.IsEnabled(0));
        // The registered name joins the ProgID with the function's id, here 2 from the
        // constructor, and that is how the function recognises its own control. The key k is what
        // UnregisterControl needs later.
        ui.RegisterControl(L"ZelModbusDTM_GUI.ZELmodbusView.2=FunctionId", L"k", nullptr);
        EXPECT_FALSE(view.IsEnabled(0));
        ui.UnregisterControl(L"k");
        EXPECT_TRUE(view.IsEnabled(0));

        // Executing asks the frame to open the control and reports its answer.
        frame.openAnswer = false;
        // Drops what was recorded so far, so the single event expected below can come from Execute
        // alone.
        frame.Clear();
        view.Execute(L"inv", &frame);
        const std::vector<std::wstring> events = frame.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].rfind(L"OpenActiveXRequest:", 0), 0u);
        // The XML starts after the first colon: the prefix OpenActiveXRequest has 18 characters,
        // so parsing begins at index 19.
        IXMLDOMDocument2Ptr call = Parse(events[0].substr(events[0].find(L':') + 1).c_str(), {{L"func", L"x-schema:DTMFunctionsSchema.xml"}});
        EXPECT_EQ(ValueAt(call, L"//@func:functionId"), L"2");
        ui.Shutdown();
    }
    CoUninitialize();
}
