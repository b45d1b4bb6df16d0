// The communication DTM's part of the settings document
// "C:\Talvoren\Settings\TalvorenSettings.xml" (operator level and password,
// the firmware file last chosen per device kind; the device DTM's part is
// kept in the same file), and firmware files.
//
// Settings: a user makes a handler for one operation, loads the file, reads
// or changes entries in memory and saves the text a setter returned. Saving
// writes a temporary file beside the target and renames it over the target,
// so a reader never sees half a document.
//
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

#include "platform/msxml/msxml.h"

#include <utility>
#include <vector>

class FileHandler {
public:
    // A firmware file is read into memory whole; larger files are refused.
    static constexpr DWORD MaxFirmwareFileSize = 8u * 1024 * 1024;
    // The largest image a Modbus sensor file may describe.
    static constexpr DWORD MaxHexImageSize = 1024u * 1024;

    static const wchar_t* const kSettingsFolder; // "C:\\Talvoren\\Settings\\"
    static const wchar_t* const kSettingsFile;   // "TalvorenSettings.xml"
    static _bstr_t SettingsPath();
    // The fifteen firmware keys in document order, with their default paths.
    static const std::vector<std::pair<std::wstring, std::wstring>>& FirmwareDefaults();

    FileHandler();
    // Does not close the file: callers call CloseFile.
    ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // --- settings document
    // False (and no document) for a missing or malformed file, or one that
    // is no file to read (a link, a FIFO); LoadFailure then says why.
    bool LoadTemplateFromFile(const _bstr_t& path);
    const std::wstring& LoadFailure() const { return m_loadFailure; }
    // The document text from memory (used for the template).
    bool LoadTemplateFromString(const _bstr_t& text);
    // Replaces the file by the text, as UTF-8, through a temporary file; false
    // (logged, and the system's reason in `reason`) when it cannot be
    // written.
    [[nodiscard]] static bool SaveToFile(const _bstr_t& path, const _bstr_t& text, std::wstring* reason = nullptr);
    // Attribute values written as a text key in braces become the key's text.
    void Translate();
    // Creates every missing level of the folder path; false when a level
    // cannot be created (the walk ends there).
    static bool CreateFolders(const _bstr_t& folder);

    // Keys match without regard to case. Getters: false and "" when there is
    // no such entry; setters: the whole document as text, "" when there is
    // none (only the document in memory changes).
    bool CommDTMGetPassword(const _bstr_t& level, _bstr_t& password);
    _bstr_t CommDTMSetPassword(const _bstr_t& level, const _bstr_t& password);
    bool CommDTMGetFwFile(const _bstr_t& key, _bstr_t& path);
    _bstr_t CommDTMSetFwFile(const _bstr_t& key, const _bstr_t& path);
    bool SensorDTMGetSettings(const _bstr_t& settingType, _bstr_t& value);
    _bstr_t SensorDTMSetSettings(const _bstr_t& settingType, const _bstr_t& value);
    bool SensorDTMGetFilePath(const _bstr_t& fileType, _bstr_t& path);
    _bstr_t SensorDTMSetFilePath(const _bstr_t& fileType, const _bstr_t& path);

    // Rebuilds the settings file from the template: every value the file
    // holds (non-empty) is kept, the others get their defaults, entries the
    // template lacks are dropped. The document is built in memory and saved
    // once. defaultPassword: the stored form of level "S"'s password when the
    // file has none. False (logged) when the file cannot be written.
    //
    // A file that opens but cannot be read as a settings document (cut
    // short by a crash or a full disk) still holds the user's values: it is
    // first kept beside itself under a name of its own, never one an earlier
    // kept file has, and then rebuilt; a rebuild that cannot be written
    // puts it back under its name. A file that does not open (a link, a
    // folder, no right) is left as it is and not rebuilt (false). Notice
    // says what happened in one line, for the user, as does a rebuild that
    // cannot be written.
    bool UpdateSettingsFile(const _bstr_t& defaultPassword);
    const std::wstring& Notice() const { return m_notice; }

    // --- firmware files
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
    // Renames the unreadable settings file to a new name beside it (into
    // `kept`); false, with the reason in the notice, when it cannot.
    bool KeepUnreadable(const std::wstring& path, const std::wstring& reason, std::wstring& kept);
    // The rebuilt text saved; the notice says what became of the file.
    bool SaveRebuilt(const std::wstring& path, const _bstr_t& text, const std::wstring& kept);

    _bstr_t m_texts[6];
    HANDLE m_file;
    IXMLDOMDocument2Ptr m_document;
    std::wstring m_loadFailure; // why the last load failed
    std::wstring m_notice;
};
