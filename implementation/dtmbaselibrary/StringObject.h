// A text that is saved and loaded with the data set: its persisted form is
// the text itself. A new object counts as modified until it is loaded or
// reset.
#pragma once

#include "IPersistence.h"

class CStringObject : public IPersistence {
public:
    CStringObject() = default;
    ~CStringObject() override = default;

    // The value becomes the text; not modified.
    void ReadFromXML(const _bstr_t& text) override;
    _bstr_t WriteToXML() override { return m_value; }
    bool IsDirty() override { return m_modified; }
    void ResetDirty() override { m_modified = false; }

    _bstr_t GetValue() { return WriteToXML(); }
    // Modified only when the text differs (exact comparison, length
    // included).
    void SetValue(const _bstr_t& text);

private:
    _bstr_t m_value{L""};
    bool m_modified = true;
};
