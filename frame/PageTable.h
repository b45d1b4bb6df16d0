// A page of a DTM as fdtframe prints it: the page layout (a
// UILayoutDescription document, notification 12) gives the fields in their
// order, their labels, the captions between them and the choices of the
// combo boxes; the view data (a ViewData document, notification 14) gives
// each field's value and unit. The result is a table, one line per field:
// label, value (a choice shown by its caption) and unit; captions and texts
// without a field stand on lines of their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace frame {

class PageTable {
public:
    struct Row {
        std::wstring label;   // a caption's or a text line's text when `caption` is set
        std::wstring tag;
        std::wstring value; // as shown: a choice by its caption
        std::wstring raw;   // as the view data has it
        std::wstring unit;
        // The choices of a combo box: (tag, caption), in order.
        std::vector<std::pair<std::wstring, std::wstring>> choices;
        bool caption = false; // a caption or a static text: a line of its own
        bool modified = false;
        bool password = false; // masked input: its value is never printed
        bool enabled = true;   // the view data lets the field change now
        // The operator level at which a field that is read-only now opens,
        // where the DTM names one (PageSession::LevelsThatOpen).
        std::wstring opensAt;
    };

    // FrameError for a document that is not well-formed XML. Either text
    // may be empty: without a layout every view data entry is a row
    // labelled by its tag (with one, entries of no field are left out, as
    // the control leaves them); without view data the fields have no values.
    static std::vector<Row> Rows(const std::wstring& layout, const std::wstring& viewData);
    // The field of a tag: the layout's, or else the view data's entry alone
    // (a value the page holds with no control of its own), labelled by its
    // tag; a row without a tag when the page has neither.
    static Row Field(const std::wstring& layout, const std::wstring& viewData, const std::wstring& tag);
    // Whether two texts say the same: the same text, or the same number
    // (with a point or a comma).
    static bool SameNumber(const std::wstring& a, const std::wstring& b);
    static std::vector<std::wstring> Lines(const std::vector<Row>& rows);
    // The same table with each field's tag in front (what set --tag takes),
    // "read-only" behind a field the page does not let change now (with
    // the level that opens it, where known) and, below a choice field, its
    // choices.
    static std::vector<std::wstring> TagLines(const std::vector<Row>& rows);

    // Choices as a person reads them: each code, and the text shown for
    // it where that differs ("2 (%sat), 8 (mg/l)").
    static std::wstring ChoiceList(const std::vector<std::pair<std::wstring, std::wstring>>& choices);
    // The codes of the choices of a choice field that a person's value
    // names: a code, or the text show prints for it, exactly or else
    // without regard to case. One code is the choice meant; none, or two
    // (a code of one choice that is the text of another), name none.
    static std::vector<std::wstring> ChoicesMeant(const Row& field, const std::wstring& value);
    // Whether the field, as read back, shows the value a person asked for,
    // where its page gave no verdict of its own (it wrote nothing for it):
    // a choice by its code (the value may name it by its text), any other
    // field as the value was written. Never by the digits a page shows: a
    // page rounds, and drops the zeros behind its last digit.
    static bool Holds(const Row& field, const std::wstring& asked);

    // What a password field shows in place of a text (an empty one shows
    // nothing).
    static constexpr const wchar_t* kMasked = L"****";

    // The view id of a page layout (its GenericView), 0 when it names none.
    static long ViewId(const std::wstring& layout);
    // Whether the layout's field of that tag takes masked input.
    static bool IsPasswordField(const std::wstring& layout, const std::wstring& tag);
    // Whether a value meant for that tag may be shown: not for a password
    // field, nor for a tag the page does not have when it has a password
    // field (a mistyped password field's name).
    static bool MayShowValue(const std::wstring& layout, const std::wstring& tag);
};

} // namespace frame
