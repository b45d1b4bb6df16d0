// Which edits a page takes: only for a field the view data shows enabled
// and, for a choice, only a value the layout offers. A page builds its rule
// from the same facts as its view data (operator level, sensor type) and
// asks it twice: when the control hands in an edit, and again for every
// modified field when the record is written, since the operator level may
// have changed in between. A write the page does not offer never reaches
// the sensor.
#pragma once

#include "platform/com/bstr.h"

#include <map>
#include <optional>
#include <vector>

class EditRule {
public:
    enum class Verdict { Unknown, Taken, Disabled, NotOffered, Unfit };

    // A text field; `name` names it in a refusal (the tag when empty).
    void AddField(const _bstr_t& tag, bool enabled, const _bstr_t& name = _bstr_t(L""));
    // A field of a sensor's text, `characters` long in its registers, one
    // byte a character (Windows-1252): a longer text, or one with a
    // character the sensor's text cannot carry (outside that code page, or
    // no text: a control character, a tab), is refused as unfit, naming
    // the limit, as the window's edit control would not take it; nothing of
    // it is written.
    void AddText(const _bstr_t& tag, bool enabled, int characters, const _bstr_t& name = _bstr_t(L""));
    // A choice field and the tags of the choices the layout offers.
    void AddChoice(const _bstr_t& tag, bool enabled, const std::vector<_bstr_t>& offered, const _bstr_t& name = _bstr_t(L""));

    // Closes a field for a reason of the page's own (no level opens it):
    // a refusal of an edit names it.
    void Close(const _bstr_t& tag, const _bstr_t& why);

    bool Knows(const _bstr_t& tag) const { return m_fields.count(tag.str()) != 0; }
    // False for an unknown tag.
    bool IsEnabled(const _bstr_t& tag) const;
    Verdict Check(const _bstr_t& tag, const _bstr_t& value) const;

    // The status text of a refused edit: the refusal wording (with the
    // reason of a field closed for one, or the limit of a value unfit for
    // it), the field's name and the value in quotes.
    _bstr_t RefusalText(const _bstr_t& tag, const _bstr_t& value) const;
    // The status text of an edit that the operator level `level` would
    // take: the wording names the level.
    _bstr_t LevelRefusalText(const _bstr_t& tag, const _bstr_t& value, const wchar_t* level) const;
    // Of the (tag, value) edits, the status text of the first one the rule
    // refuses; none when every edit is taken.
    std::optional<_bstr_t> FirstRefusal(const std::vector<std::pair<_bstr_t, _bstr_t>>& edits) const;
    // The field's name in a refusal (the tag of an unknown field).
    std::wstring Name(const _bstr_t& tag) const;

private:
    struct Field {
        bool enabled = false;
        bool choice = false;
        std::vector<std::wstring> offered;
        std::wstring name;
        std::wstring closedWhy;
        int characters = -1; // a sensor text's length; -1: no text of the sensor's
    };
    // Why a value does not fit a sensor text's field: 0 it fits, 1 too
    // long, 2 a character it cannot carry.
    static int Unfit(const Field& field, const std::wstring& value);
    std::map<std::wstring, Field> m_fields;
};
