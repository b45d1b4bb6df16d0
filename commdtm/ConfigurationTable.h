// The 512-byte configuration table of the radio dongle and the wireless
// adapters: 32 rows of 16 bytes, the device's header in row 0, 0xFF in rows
// 1 to 15 and 28 to 31, and twelve texts in rows 16 to 27 (each padded with
// spaces to 16 characters, in the ANSI code page, cut to 16 bytes).
#pragma once

#include "BinaryData.h"

#include <vector>

class ConfigurationTable {
public:
    // Pads every text shorter than 16 characters with spaces, in place.
    static void PadTexts(_bstr_t (&texts)[12]);
    // header: the first bytes of row 0; the rest of the row is 0xFF.
    static CBinaryData Build(const std::vector<BYTE>& header, const _bstr_t (&texts)[12]);
};
