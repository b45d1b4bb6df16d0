// A page of the device DTM over the fake core and a simulator fixture, the
// sensor identified at an operator level; with what the page tests ask of
// it: the view data after a read, the layout's controls and choices, and a
// write the page refuses.
#pragma once

#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <memory>

namespace pages {

template <class Page>
struct PageFixture {
    explicit PageFixture(const wchar_t* level, const char* fixture = "YVK-M") : core(fixture), viewManager(&core)
    {
        SetLevel(level);
        page = std::make_unique<Page>(viewManager);
        core.Take();
    }
    // The sensor grants the level ("U", "A", "S", "D" or "H"), and the core
    // knows it.
    void SetLevel(const wchar_t* level)
    {
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        core.access.store.SetLong(4288, masks[std::wstring(L"UASDH").find(level)]);
        ModbusHandler(&core).VerifySensor(false);
    }
    // Reads, sends the view data; the entries by tag.
    std::map<std::wstring, Entry> Show()
    {
        page->ReadRecord();
        page->UpdateViewData();
        return Entries(PagesCore::Last(core.Take(), 14));
    }
    // The layout's controls as "id tag label".
    std::vector<std::wstring> Controls() { return Select(L"//*[@controlId]", true); }
    // The tags of the layout's controls.
    std::vector<std::wstring> Tags() { return Select(L"//*[@controlId and @tag]", false); }
    // The choice tags of a combo box.
    std::vector<std::wstring> Choices(const wchar_t* tag) { return Select(std::wstring(L"//*[@tag='") + tag + L"']//Choice", false); }
    // An edit the page takes, whose write it refuses: nothing is written.
    void ExpectWriteRefused(const wchar_t* tag, const wchar_t* value)
    {
        Show();
        core.access.calls.clear();
        EXPECT_TRUE(page->OnValueChange(tag, value)) << _bstr_t(tag).utf8();
        EXPECT_FALSE(page->WriteRecord()) << _bstr_t(tag).utf8();
        EXPECT_TRUE(core.Writes().empty()) << _bstr_t(tag).utf8();
    }

    zeltest::TempRoot root;
    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<Page> page;

private:
    std::vector<std::wstring> Select(const std::wstring& query, bool described)
    {
        std::vector<std::wstring> found;
        IXMLDOMNodeListPtr nodes = Load(page->GetAppLayout().str())->selectNodes(query.c_str());
        for (LONG i = 0; i < nodes->Getlength(); ++i) {
            IXMLDOMElementPtr e = nodes->Getitem(i);
            found.push_back(described ? Attribute(e, L"controlId") + L" " + Attribute(e, L"tag") + L" " + Attribute(e, L"label")
                                      : Attribute(e, L"tag"));
        }
        return found;
    }
};

} // namespace pages
