// One DTM update kept for later: its kind and its own copy of the data.
#pragma once

#include "platform/com/variant.h"

class UpdateUIInfo {
public:
    UpdateUIInfo(LONG kind, const VARIANT& data) : m_kind(kind)
    {
        VariantInit(&m_data);
        VariantCopy(&m_data, &data);
    }
    virtual ~UpdateUIInfo() { VariantClear(&m_data); }
    UpdateUIInfo(const UpdateUIInfo&) = delete;
    UpdateUIInfo& operator=(const UpdateUIInfo&) = delete;

    LONG Kind() const { return m_kind; }
    const VARIANT& Data() const { return m_data; }

private:
    LONG m_kind;
    VARIANT m_data;
};
