/*
 * Computes three CRCs over a caller's buffer, two by shifting bit by bit and one through a table
 * of 256 entries.
 */
#include "Checksum.h"

WORD Checksum::Crc16Modbus(const BYTE* data, DWORD length)
{
    WORD crc = 0xFFFF;
    for (DWORD i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0xA001) : static_cast<WORD>(crc >> 1);
    }
    return crc;
}

WORD Checksum::Crc16XModem(const BYTE* data, WORD offset, WORD count)
{
    WORD crc = 0;
    // The end is summed in 32 bits: offset 0xFFFF with count 2 ends at 0x10001 instead of wrapping
    // to 1.
    for (DWORD i = offset; i < static_cast<DWORD>(offset) + count; ++i) {
        crc ^= static_cast<WORD>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<WORD>((crc << 1) ^ 0x1021) : static_cast<WORD>(crc << 1);
    }
    return crc;
}

DWORD Checksum::Crc32(const BYTE* data, DWORD length)
{
    for (DWORD index = 0; index < 256; ++index) {
        DWORD entry = index << 24;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 0x80000000u) ? (entry << 1) ^ 0x04C11DB7u : entry << 1;
        m_table[index] = entry;
    }
    DWORD crc = 0xFFFFFFFFu;
    // The register's top byte XOR the data byte picks the entry: a first byte of 0x00 picks entry
    // 0xFF.
    for (DWORD i = 0; i < length; ++i)
        crc = (crc << 8) ^ m_table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}
