/*
 * Turns a page's layout and view data, two XML texts, into rows, and prints, searches and compares
 * those rows. Rows does the joining: the layout gives the fields and their order, the view data
 * fills them in by tag. Field, IsPasswordField and MayShowValue parse anew through Rows on each
 * call, and nothing is kept between calls. TagLines builds on Lines, and Holds on ChoicesMeant.
 * XML that does not parse ends in a FrameError, except in ViewId, which answers 0.
 */
#include "frame/PageTable.h"

#include "frame/FrameError.h"

#include "platform/base/showntext.h"
#include "platform/msxml/msxml.h"

#include <algorithm>
#include <cwchar>

namespace frame {

namespace {

// `what` opens the error message, followed by the parser's own reason. An empty text does not
// parse either, so a caller that may have none tests for it first or catches the error.
IXMLDOMDocument2Ptr Load(const std::wstring& text, const wchar_t* what)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(text)) != VARIANT_TRUE)
        throw FrameError(std::wstring(what) + L" is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
    return doc;
}

// A missing attribute and an empty one both come back as an empty text, as does a node that is no
// element: the pointer conversion asks for the element interface and stays null without it.
std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    IXMLDOMElementPtr element = node;
    if (!element)
        return {};
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

// Gives the text shown for a code. A code without a choice, or whose choice has no text, stands
// for itself, so plain fields pass through here unchanged.
std::wstring Caption(const PageTable::Row& row, const std::wstring& tag)
{
    for (const auto& [choice, caption] : row.choices)
        if (choice == tag && !caption.empty())
            return caption;
    return tag;
}

// The choices of a control in the layout (`.//Choice`) or of a view data
// entry (`.//ChoiceCollection//Choice`), as the control reads them.
std::vector<std::pair<std::wstring, std::wstring>> Choices(IXMLDOMNode* node, const wchar_t* selection)
{
    std::vector<std::pair<std::wstring, std::wstring>> choices;
    // The dot in the selections keeps the search below this node; the list comes in document
    // order, which ChoiceList needs to find its runs.
    IXMLDOMNodeListPtr list = node->selectNodes(selection);
    for (LONG c = 0, m = list->Getlength(); c < m; ++c)
        choices.emplace_back(Attribute(list->Getitem(c), L"tag"), Attribute(list->Getitem(c), L"caption"));
    return choices;
}

// Letters compared without regard to case; the units' other characters
// (°, µ) as they are, whatever the locale.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

} // namespace

std::vector<PageTable::Row> PageTable::Rows(const std::wstring& layout, const std::wstring& viewData)
{
    try {
        std::vector<Row> fields;
        // Either text may be empty and is then skipped, since Load would throw on it. Without a
        // layout the rows are made from the view data alone.
        if (!layout.empty()) {
            IXMLDOMDocument2Ptr doc = Load(layout, L"the page layout");
            IXMLDOMNodeListPtr controls = doc->selectNodes(L"//GenericView/*");
            for (LONG i = 0, n = controls->Getlength(); i < n; ++i) {
                IXMLDOMNodePtr control = controls->Getitem(i);
                // The base name leaves out a namespace prefix, so the test for "Fdt" sees the bare
                // element name.
                std::wstring kind = control->GetbaseName().str();
                if (kind.compare(0, 3, L"Fdt") != 0)
                    continue;
                Row field;
                field.label = Attribute(control, L"label");
                field.tag = Attribute(control, L"tag");
                field.caption = kind == L"FdtCaptionControl" || kind == L"FdtStaticTextControl";
                field.password = Attribute(control, L"isPassword") == L"1";
                field.choices = Choices(control, L".//Choice");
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
                // Captions are passed over, so one that shares a field's tag never receives its
                // value. Where two fields share a tag, the first takes the entry.
                auto field = std::find_if(fields.begin(), fields.end(), [&](const Row& f) { return !f.caption && f.tag == tag; });
                if (field == fields.end()) {
                    // The control shows only the fields of its layout.
                    if (!layout.empty())
                        continue;
                    fields.push_back({});
                    // The iterator is taken again because push_back may have moved the rows.
                    field = fields.end() - 1;
                    field->label = tag;
                    field->tag = tag;
                }
                // A choice list in the view data replaces the layout's, as
                // the control takes it.
                if (entry->selectSingleNode(L".//ChoiceCollection"))
                    field->choices = Choices(entry, L".//ChoiceCollection//Choice");
                field->raw = Attribute(entry, L"value");
                // The field's choices must be settled before this: with a choice 2 shown as "Bar",
                // raw stays "2" and value becomes "Bar". A password gets the same mask whatever
                // its length, and an empty one stays visibly empty.
                field->value = field->password ? std::wstring(field->raw.empty() ? L"" : kMasked) : Caption(*field, field->raw);
                field->unit = Attribute(entry, L"unit");
                field->modified = Attribute(entry, L"modified") == L"1";
                // A missing attribute counts as enabled, whereas a missing "modified" counts as
                // not changed.
                field->enabled = Attribute(entry, L"enabled") != L"0";
            }
        }
        return fields;
    } catch (const _com_error& e) {
        // Only COM failures are reworded here; the FrameError Load throws passes through with its
        // own message.
        throw FrameError(L"the page cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

// Looks among the layout's fields first, then in the view data alone, which finds entries the
// layout does not have. When neither has the tag, the row returned is a fresh one with an empty
// tag.
PageTable::Row PageTable::Field(const std::wstring& layout, const std::wstring& viewData, const std::wstring& tag)
{
    for (const std::wstring& shown : {layout, std::wstring()})
        for (Row& row : Rows(shown, viewData))
            if (!row.caption && row.tag == tag)
                return row;
    return {};
}

std::wstring PageTable::ChoiceList(const std::vector<std::pair<std::wstring, std::wstring>>& choices)
{
    // A number shown as itself; a run of them (the bus addresses) reads as
    // its first and last.
    auto number = [&](std::size_t i) -> long {
        const auto& [code, caption] = choices[i];
        // At most nine digits keep std::stol within a 32-bit long. A leading zero or a text of its
        // own rules a code out, because a range would hide it.
        if (code.empty() || code.size() > 9 || (code.size() > 1 && code[0] == L'0') || (!caption.empty() && caption != code) ||
            !std::all_of(code.begin(), code.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            return -1;
        return std::stol(code);
    };
    std::wstring list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const auto& [code, caption] = choices[i];
        std::size_t last = i;
        // Each further code must be exactly one higher; the -1 of a code that is no number can
        // never match, as `first` is at least 0.
        if (const long first = number(i); first >= 0)
            while (last + 1 < choices.size() && number(last + 1) == first + static_cast<long>(last + 1 - i))
                ++last;
        list += list.empty() ? L"" : L", ";
        // Only three or more make a range: 3, 4, 5, 6, 9 gives "3 to 6, 9", while 3, 4 stays "3,
        // 4". Setting i to the last one skips the codes the range covers.
        if (last >= i + 2) {
            list += code + L" to " + choices[last].first;
            i = last;
        } else {
            list += code + (caption.empty() || caption == code ? L"" : L" (" + caption + L")");
        }
    }
    return platform::ShownText(list);
}

// More than one code back means the value is ambiguous. With 1 shown as "On" and 2 as "ON", "ON"
// gives only 2, since the exact pass comes first, but "on" gives both.
std::vector<std::wstring> PageTable::ChoicesMeant(const Row& field, const std::wstring& value)
{
    // The codes and texts that are the value exactly, or else without
    // regard to case; each choice once.
    for (const bool exact : {true, false}) {
        std::vector<std::wstring> meant;
        for (const auto& choice : field.choices) {
            const std::wstring& code = choice.first;
            const std::wstring shown = choice.second.empty() ? code : choice.second;
            const bool same = exact ? (value == code || value == shown) : (SameIgnoringCase(value, code) || SameIgnoringCase(value, shown));
            if (same && std::find(meant.begin(), meant.end(), code) == meant.end())
                meant.push_back(code);
        }
        if (!meant.empty())
            return meant;
    }
    return {};
}

bool PageTable::Holds(const Row& field, const std::wstring& asked)
{
    if (!field.choices.empty()) {
        const std::vector<std::wstring> meant = ChoicesMeant(field, asked);
        // Only an unambiguous choice is turned into its code; otherwise the value asked is
        // compared with the raw code as it stands.
        return field.raw == (meant.size() == 1 ? meant.front() : asked);
    }
    // No digits a page prints say how far it rounded: a text holds the
    // value asked where it is that value as written. Blanks after it are
    // the padding of the device's field, not a part of it.
    const auto padded = [](std::wstring text) {
        // For a text of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // text goes. "1.5 " holds "1.5", but "1.50" does not.
        text.erase(text.find_last_not_of(L' ') + 1);
        return text;
    };
    return padded(field.raw) == padded(asked);
}

// Equal texts pass even when they are no numbers. Otherwise both must be numbers to their last
// character, with comma or point as decimal sign, and equal without tolerance: "2,50" matches
// "2.5" where the locale's sign is a point.
bool PageTable::SameNumber(const std::wstring& a, const std::wstring& b)
{
    if (a == b)
        return true;
    const auto number = [](std::wstring text, double& value) {
        std::replace(text.begin(), text.end(), L',', L'.');
        wchar_t* end = nullptr;
        value = std::wcstod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size();
    };
    double x = 0, y = 0;
    return number(a, x) && number(b, y) && x == y;
}

std::vector<std::wstring> PageTable::TagLines(const std::vector<Row>& rows)
{
    std::size_t tagWidth = 0;
    for (const auto& r : rows)
        if (!r.caption)
            tagWidth = std::max(tagWidth, r.tag.size());
    // Works on a copy, so the tag can go in front of the label and Lines aligns both as one
    // column; the caller's rows keep their labels.
    std::vector<Row> tagged = rows;
    for (auto& r : tagged)
        if (!r.caption)
            r.label = r.tag + std::wstring(tagWidth - r.tag.size() + 2, L' ') + r.label;
    const std::vector<std::wstring> table = Lines(tagged);
    // Lines holds one line per row that shows (a caption without text
    // shows none); a choice field's choices follow its line, below its
    // label.
    std::vector<std::wstring> lines;
    std::size_t line = 0;
    for (const auto& r : tagged) {
        // This must skip exactly the rows Lines skips, or `line` would run out of step with the
        // table and past its end.
        if (r.caption && r.label.empty())
            continue;
        lines.push_back(table[line++]);
        if (r.caption)
            continue;
        if (!r.enabled)
            lines.back() += r.opensAt.empty() ? L"  (read-only)" : L"  (read-only; --login " + r.opensAt + L" opens it)";
        // The indent is Lines' two leading blanks, the tag column and the two blanks after it:
        // with tags up to 5 long, the choices start under the labels at 9.
        if (!r.choices.empty())
            lines.push_back(std::wstring(tagWidth + 4, L' ') + L"choices: " + ChoiceList(r.choices));
    }
    return lines;
}

std::vector<std::wstring> PageTable::Lines(const std::vector<Row>& rows)
{
    std::size_t labelWidth = 0;
    std::size_t valueWidth = 0;
    // Captions stay out of the widths, so a long heading does not push the columns apart. Every
    // field is counted, which keeps the unsigned subtractions below from wrapping.
    for (const auto& r : rows) {
        if (r.caption)
            continue;
        labelWidth = std::max(labelWidth, r.label.size());
        valueWidth = std::max(valueWidth, r.value.size());
    }
    // Each text as every output shows it: a line feed a value holds does
    // not split its line (a character for a character, so the columns
    // stay).
    std::vector<std::wstring> lines;
    for (const auto& r : rows) {
        if (r.caption) {
            if (!r.label.empty())
                lines.push_back(platform::ShownText(r.label));
            continue;
        }
        std::wstring line = L"  " + r.label + std::wstring(labelWidth - r.label.size() + 2, L' ') + r.value;
        if (!r.unit.empty())
            line += std::wstring(valueWidth - r.value.size() + 1, L' ') + r.unit;
        if (r.modified)
            line += L"  (changed, not applied)";
        // A field with an empty value and nothing after it would otherwise end in the padding of
        // its label.
        while (!line.empty() && line.back() == L' ')
            line.pop_back();
        lines.push_back(platform::ShownText(line));
    }
    return lines;
}

// Only the layout marks passwords, so no view data is needed. The first field with the tag
// decides, and an unknown tag gives false.
bool PageTable::IsPasswordField(const std::wstring& layout, const std::wstring& tag)
{
    for (const Row& row : Rows(layout, L""))
        if (!row.caption && row.tag == tag)
            return row.password;
    return false;
}

// Stricter than IsPasswordField: one password field with the tag is enough to refuse. An unknown
// tag may be shown only if the layout has no password field at all, as it might belong to one; an
// empty layout therefore allows it.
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

// Gives 0 for a layout that is empty, does not parse, has no GenericView or has no number in its
// viewId, so callers need no error handling.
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
