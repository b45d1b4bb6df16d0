// What the dongle and wireless adapter pages share: eighteen data entries
// of a device shown as text fields "DataField0" to "DataField17", the first
// twelve editable at operator level "H" and written back as the device's
// configuration table, the other six shown only.
//
// An entry is taken only while its field is enabled, and checked again
// before the table is written: an edit the page does not allow at the
// operator level in force reaches no device. Nor does the table after a
// reading that failed: the entries not read would go as blanks. The table
// goes whole, and an adapter frame carries no checksum: a damaged, cut or
// doubled answer to one entry's read would go back into the device. So the
// entries are read again right before the write, and the table goes only
// where each entry not edited reads as the page showed it.
#pragma once

#include "AbstractView.h"
#include "ResultTexts.h"
#include "ViewRecord.h"

#include <mutex>

class ICoreServices;

class DataEntriesPage : public AbstractView {
public:
    static constexpr LONG kExclamation = 0;
    static constexpr LONG kInformation = 1;
    static constexpr LONG kQuestion = 2;

protected:
    // keys: the start of the page's text keys; firstField: the control id
    // of "DataField0"; firstLabel: the number of its label key.
    DataEntriesPage(ViewManager& views, const wchar_t* keys, ULONG firstField, int firstLabel, const wchar_t* tooltipSuffix);

    ICoreServices& Core();
    _bstr_t T(const std::wstring& suffix) const;
    // The eighteen text fields of the layout.
    void AddEntryFields(class CUILayoutDescription& layout);
    // The eighteen entries of the view data (editable ones enabled while
    // EntriesEditable()).
    void AddEntryData(class CViewData& data, const ViewRecord& stored, const ViewRecord& edited);
    // Whether entries 1 to 12 may be changed now, the page's records as
    // they stand (called with the page's lock held): at operator level H,
    // where the page's own conditions hold.
    bool EntriesEditable(const ViewRecord& stored, const ViewRecord& edited);
    // The page's own conditions for changing the entries, the level aside.
    virtual bool EntriesOpen(const ViewRecord&, const ViewRecord&) { return true; }
    // Reads entries 1 to 12 of the device the table goes to afresh.
    virtual CommandResult ReadEntriesAgain(_bstr_t (&texts)[12]) = 0;
    // "DataField0" to "DataField11" while editable: the edited text i;
    // false for any other tag. An entry that only the operator level
    // closes is refused naming the level that opens it (H), to the caller;
    // a text the entry cannot hold (more than its sixteen characters, or a
    // character the device's text does not carry) naming the field and its
    // limit.
    bool TakeEntry(const std::wstring& tag, const _bstr_t& value);
    // ToWrite: the edited texts 0 to 11, when they differ from the stored
    // ones, may be written at the level in force now, the last reading got
    // them all, and the device's entries read again agree with the stored
    // texts, the edited ones aside. Refused: such edits after a reading that
    // failed, or where that reading failed or differs (naming the entry),
    // said in a message titled by titleSuffix and in the failure notice.
    enum class Edits { None, ToWrite, Refused };
    Edits EntriesToWrite(_bstr_t (&texts)[12], const wchar_t* titleSuffix);
    // The end of a reading: whether it failed (the next write is refused),
    // and its failure notice.
    void EndReading(const CommandResult& failure);
    // The result dialog of a table write: the text of the code's row or of
    // otherSuffix.
    void ShowWriteFailure(const CommandResult& result, const wchar_t* titleSuffix, const ResultTexts& table, const wchar_t* otherSuffix);

    ViewRecord Stored();
    ViewRecord Edited();

    std::mutex m_lock; // the records
    ViewRecord m_stored;
    ViewRecord m_edited;

private:
    // An entry is sixteen characters of the device's text.
    static constexpr int kEntryCharacters = 16;
    static bool Fits(const _bstr_t& value);
    // The refusal of a text the entry cannot hold: the failure notice, and
    // the caller's error information.
    void RefuseUnfit(int entry, const _bstr_t& value);
    _bstr_t Label(int i) const;
    // The message and failure notice of a write refused.
    void Refuse(const _bstr_t& text, const wchar_t* titleSuffix);

    std::wstring m_keys;
    ULONG m_firstField;
    int m_firstLabel;
    std::wstring m_tooltipSuffix;
    // The last reading failed: the records do not hold what the device
    // holds.
    bool m_readFailed = false;
};
