#include "frame/PageTable.h"

#include "frame/FrameError.h"

#include "platform/msxml/msxml.h"

#include <algorithm>

namespace frame {

namespace {

IXMLDOMDocument2Ptr Load(const std::wstring& text, const wchar_t* what)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(text)) != VARIANT_TRUE)
        throw FrameError(std::wstring(what) + L" is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
    return doc;
}

std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    IXMLDOMElementPtr element = node;
    if (!element)
        return {};
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

std::wstring Caption(const PageTable::Row& row, const std::wstring& tag)
{
    for (const auto& [choice, caption] : row.choices)
        if (choice == tag && !caption.empty())
            return caption;
    return tag;
}

} // namespace

std::vector<PageTable::Row> PageTable::Rows(const std::wstring& layout, const std::wstring& viewData)
{
    try {
        std::vector<Row> fields;
        if (!layout.empty()) {
            IXMLDOMDocument2Ptr doc = Load(layout, L"the page layout");
            IXMLDOMNodeListPtr controls = doc->selectNodes(L"//GenericView/*");
            for (LONG i = 0, n = controls->Getlength(); i < n; ++i) {
                IXMLDOMNodePtr control = controls->Getitem(i);
                std::wstring kind = control->GetbaseName().str();
                if (kind.compare(0, 3, L"Fdt") != 0)
                    continue;
                Row field;
                field.label = Attribute(control, L"label");
                field.tag = Attribute(control, L"tag");
                field.caption = kind == L"FdtCaptionControl" || kind == L"FdtStaticTextControl";
                field.password = Attribute(control, L"isPassword") == L"1";
                IXMLDOMNodeListPtr choices = control->selectNodes(L"ChoiceCollection/Choice");
                for (LONG c = 0, m = choices->Getlength(); c < m; ++c)
                    field.choices.emplace_back(Attribute(choices->Getitem(c), L"tag"), Attribute(choices->Getitem(c), L"caption"));
                fields.push_back(std::move(field));
            }
        }
        if (!viewData.empty()) {
            IXMLDOMDocument2Ptr doc = Load(viewData, L"the view data");
            IXMLDOMNodeListPtr entries = doc->selectNodes(L"/ViewData/ControlData");
            std::vector<std::wstring> seen;
            for (LONG i = 0, n = entries->Getlength(); i < n; ++i) {
                IXMLDOMNodePtr entry = entries->Getitem(i);
                std::wstring tag = Attribute(entry, L"tag");
                // The control applies the first entry of a tag.
                if (std::find(seen.begin(), seen.end(), tag) != seen.end())
                    continue;
                seen.push_back(tag);
                auto field = std::find_if(fields.begin(), fields.end(), [&](const Row& f) { return !f.caption && f.tag == tag; });
                if (field == fields.end()) {
                    // The control shows only the fields of its layout.
                    if (!layout.empty())
                        continue;
                    fields.push_back({});
                    field = fields.end() - 1;
                    field->label = tag;
                    field->tag = tag;
                }
                field->raw = Attribute(entry, L"value");
                field->value = field->password ? std::wstring(field->raw.empty() ? L"" : kMasked) : Caption(*field, field->raw);
                field->unit = Attribute(entry, L"unit");
                field->modified = Attribute(entry, L"modified") == L"1";
                field->enabled = Attribute(entry, L"enabled") != L"0";
            }
        }
        return fields;
    } catch (const _com_error& e) {
        throw FrameError(L"the page cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

std::vector<std::wstring> PageTable::TagLines(const std::vector<Row>& rows)
{
    std::size_t tagWidth = 0;
    for (const auto& r : rows)
        if (!r.caption)
            tagWidth = std::max(tagWidth, r.tag.size());
    std::vector<Row> tagged = rows;
    for (auto& r : tagged)
        if (!r.caption)
            r.label = r.tag + std::wstring(tagWidth - r.tag.size() + 2, L' ') + r.label;
    std::vector<std::wstring> lines = Lines(tagged);
    // Lines holds one line per row that shows (a caption without text
    // shows none).
    std::size_t line = 0;
    for (const auto& r : tagged) {
        if (r.caption && r.label.empty())
            continue;
        if (!r.caption && !r.enabled)
            lines[line] += L"  (read-only)";
        ++line;
    }
    return lines;
}

std::vector<std::wstring> PageTable::Lines(const std::vector<Row>& rows)
{
    std::size_t labelWidth = 0;
    std::size_t valueWidth = 0;
    for (const auto& r : rows) {
        if (r.caption)
            continue;
        labelWidth = std::max(labelWidth, r.label.size());
        valueWidth = std::max(valueWidth, r.value.size());
    }
    std::vector<std::wstring> lines;
    for (const auto& r : rows) {
        if (r.caption) {
            if (!r.label.empty())
                lines.push_back(r.label);
            continue;
        }
        std::wstring line = L"  " + r.label + std::wstring(labelWidth - r.label.size() + 2, L' ') + r.value;
        if (!r.unit.empty())
            line += std::wstring(valueWidth - r.value.size() + 1, L' ') + r.unit;
        if (r.modified)
            line += L"  (changed, not applied)";
        while (!line.empty() && line.back() == L' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool PageTable::IsPasswordField(const std::wstring& layout, const std::wstring& tag)
{
    for (const Row& row : Rows(layout, L""))
        if (!row.caption && row.tag == tag)
            return row.password;
    return false;
}

bool PageTable::MayShowValue(const std::wstring& layout, const std::wstring& tag)
{
    bool known = false;
    bool passwords = false;
    for (const Row& row : Rows(layout, L"")) {
        if (row.caption)
            continue;
        if (row.tag == tag) {
            if (row.password)
                return false;
            known = true;
        }
        passwords = passwords || row.password;
    }
    return known || !passwords;
}

long PageTable::ViewId(const std::wstring& layout)
{
    try {
        IXMLDOMDocument2Ptr doc = Load(layout, L"the page layout");
        IXMLDOMNodePtr view = doc->selectSingleNode(L"//GenericView");
        return view ? std::wcstol(Attribute(view, L"viewId").c_str(), nullptr, 10) : 0;
    } catch (const FrameError&) {
        return 0;
    } catch (const _com_error&) {
        return 0;
    }
}

} // namespace frame
