// A page for field controls: a view window, a recording controller, the
// icons loaded, and controls made by the factory from layout XML.
#pragma once

#include "FakeHost.h"

#include "FdtControlFactory.h"
#include "IconLibrary.h"
#include "UIHelpers.h"

#include "tests/ui/uitest.h"

#include <gtest/gtest.h>

#include <memory>

namespace guitest {

class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        AcquireIcons();
        m_view = std::make_unique<FakeView>();
        SetFocus(m_view->GetWindow());
        uitest::Log().clear();
    }
    void TearDown() override
    {
        m_controls.clear();
        m_view.reset();
        platform::ui::PumpMessages();
        ReleaseIcons();
    }

    // The control of the first element inside the GenericView of a layout
    // with `inner` as the view's content.
    template <class T = IFdtControl>
    T* Make(const std::wstring& inner, const std::wstring& applicationArea = L"<ApplicationArea/>")
    {
        std::wstring xml = L"<UILayoutDescription>" + applicationArea + L"<GenericView viewId='7'>" + inner +
                           L"</GenericView></UILayoutDescription>";
        m_layout = LoadXmlDocument(xml.c_str());
        EXPECT_TRUE(m_layout) << "layout XML";
        IXMLDOMNodePtr element = m_layout->selectSingleNode(L"//GenericView/*");
        IFdtControl* control = CFdtControlFactory::GetInstance().CreateControl(element, m_view.get(), &m_controller, 0);
        if (!control)
            return nullptr;
        control->SetParentViewId(7);
        m_controls.emplace_back(control);
        return dynamic_cast<T*>(control);
    }

    // Applies one ControlData element.
    void Data(IFdtControl* control, const std::wstring& xml)
    {
        IXMLDOMDocument2Ptr doc = LoadXmlDocument(xml.c_str());
        ASSERT_TRUE(doc) << "view data XML";
        control->Update(doc->GetdocumentElement());
        platform::ui::PumpMessages();
    }

    HWND View() const { return m_view->GetWindow(); }

    std::unique_ptr<FakeView> m_view;
    FakeController m_controller;
    IXMLDOMDocument2Ptr m_layout;
    std::vector<std::unique_ptr<IFdtControl>> m_controls;
};

} // namespace guitest
