// Firmware files: opening and the three readers that turn a file into the
// byte image a transfer sends (Intel HEX files of Modbus sensors, sectioned
// Intel HEX files of Bluetooth sensors, raw ".bin" images), together with the
// short information texts the HEX files carry behind their end record.
//
// The HEX readers are written for the layout of the maker's files: every data
// record stands for 16 bytes of the image, gaps between records are filled
// with 0xFF. Records are read strictly (hex digits, bounds, checksum) and a
// file that breaks that fails as a whole, leaving image and texts unchanged.
#pragma once

#include "BinaryData.h"

#include <vector>

class FileHandler {
public:
    // A firmware file is read into memory whole; larger files are refused.
    static constexpr DWORD MaxFirmwareFileSize = 8u * 1024 * 1024;
    // The largest image a Modbus sensor file may describe.
    static constexpr DWORD MaxHexImageSize = 1024u * 1024;

    FileHandler();
    // Does not close the file: callers call CloseFile.
    ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // Existing files only, shared for reading by others.
    bool OpenForReading(const _bstr_t& path);
    // False when no file was opened (or the opening failed).
    bool CloseFile();

    // Appends the whole file; block size 64 pads the image with 0xFF to a
    // multiple of 64 bytes.
    bool ReadBinaryFile(DWORD blockSize, CBinaryData& image);
    // Modbus sensor files: image and information texts 1 to 6.
    bool ReadHexFile(CBinaryData& image);
    // Bluetooth sensor files: the data from the section's address record on,
    // padded to a multiple of 72 bytes, and information texts 1 to 4.
    bool ReadHexFileSection(int section, CBinaryData& image);

    // The readers' second halves, over the bytes of a whole file.
    bool ParseBinary(const std::vector<BYTE>& file, DWORD blockSize, CBinaryData& image);
    bool ParseHex(const std::vector<BYTE>& file, CBinaryData& image);
    bool ParseHexSection(const std::vector<BYTE>& file, int section, CBinaryData& image);

    // Information text 1 to 6 of the last file read.
    _bstr_t GetText(int number) const;

    // How an information byte shows: printable ASCII as itself, 34 as the
    // digits "34", 127 as nothing, anything else as "?".
    static _bstr_t CharacterToText(BYTE value);

private:
    bool ReadWholeFile(std::vector<BYTE>& file);

    _bstr_t m_texts[6];
    HANDLE m_file;
};
