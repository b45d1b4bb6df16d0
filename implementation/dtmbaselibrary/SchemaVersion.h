// A version of the FDT documents a DTM exchanges: four numbers compared
// field by field. A plain value; its owner guards it.
#pragma once

#include "platform/com/bstr.h"

class SchemaVersion {
public:
    SchemaVersion();
    SchemaVersion(const SchemaVersion& other);
    SchemaVersion& operator=(const SchemaVersion& other);
    virtual ~SchemaVersion();

    void Set(LONG majorNumber, LONG minorNumber, LONG releaseNumber, LONG buildNumber);
    // The difference of the first field that differs (this minus other, in
    // 32-bit arithmetic); 0 when all four are equal. Negative: this is lower.
    LONG Compare(const SchemaVersion& other) const;
    LONG Compare(LONG majorNumber, LONG minorNumber, LONG releaseNumber, LONG buildNumber) const;

    // Reads "1.2.1" (dotted: one decimal number per field) or the compact
    // "1.21" (one point, then one digit per field). Only the fields the text
    // supplies change; a failure is logged, never raised.
    void Parse(const _bstr_t& text);

    LONG major;
    LONG minor;
    LONG release;
    LONG build;
};
