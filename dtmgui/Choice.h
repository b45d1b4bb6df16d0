// One entry of a choice field: the caption shown and the tag the DTM knows
// it by.
#pragma once

#include "platform/com/bstr.h"

class CChoice {
public:
    // The fallback entry of a collection carries flag 1.
    explicit CChoice(LONG flag = 1);
    CChoice(const _bstr_t& caption, const _bstr_t& tag, LONG value);
    CChoice(const CChoice& other) = default;
    CChoice& operator=(const CChoice& other) = default;
    virtual ~CChoice() = default;

    LONG GetValue() const { return m_value; }
    _bstr_t GetCaption() const { return m_caption; }
    _bstr_t GetTag() const { return m_tag; }
    LONG GetFlag() const { return m_flag; }

private:
    LONG m_value = 0;
    _bstr_t m_caption;
    _bstr_t m_tag;
    LONG m_flag = 0;
};
