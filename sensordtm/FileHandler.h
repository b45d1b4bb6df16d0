// The device DTM's files on disk: the settings document
// "C:\Talvoren\Settings\TalvorenSettings.xml" (read a setting item or a
// remembered folder, change one in memory, write the document back), and
// line-oriented text output files (trace files, documentation reports)
// with their folders created first. An instance usually serves one of the
// two jobs; it takes no lock and is used by one thread at a time.
//
// Settings are read with a default in the caller: a missing document,
// entry or value gives no value. The device DTM never creates the settings
// document, and a change to an entry the document lacks is not saved.
//
// Failures that lose something (a document that cannot be read, a change
// that cannot be saved, an output file or folder that cannot be created, a
// line that cannot be written) are logged and answered with false or an
// empty text, the reason kept for the caller to tell; they never raise. A
// line that cannot be written ends the file's writing: later lines are not
// written, and closing the file answers the failure.
#pragma once

#include "platform/base/filereplacement.h"
#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

#include <memory>

class FileHandler {
public:
    // The settings document: folder and file name, joined as they stand.
    static const wchar_t* const kSettingsFolder;
    static const wchar_t* const kSettingsFile;

    // Setting items and remembered folders, with the value a caller takes
    // when the document has none.
    static const wchar_t* const kTraceInterval;      // default "10"
    static const wchar_t* const kTimebase;           // "date" or "count", default "date"
    static const wchar_t* const kTraceSensor;        // default "C:\Talvoren\TraceSensor"
    static const wchar_t* const kDocuSensor;         // default "C:\Talvoren\DocuSensor"
    static const wchar_t* const kDefaultTraceInterval;
    static const wchar_t* const kDefaultTimebase;
    static const wchar_t* const kDefaultTraceFolder;
    static const wchar_t* const kDefaultDocuFolder;

    FileHandler();
    // Closes an open output file (one written whole is dropped unless
    // CloseFile put it in place) and releases the document.
    ~FileHandler();
    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    // --- settings document ---

    // Releases the document held and loads the file, then translates it.
    // False (and no document) when the file is missing or cannot be read;
    // a file that exists but cannot be read is logged.
    bool LoadTemplateFromFile(const _bstr_t& path);
    // Replaces every attribute value written as "{key}" by the key's text.
    void Translate();

    // The "settingItem" of the first "SettingType" below any "SensorDTM"
    // whose "settingType" equals the name (ignoring letter case) and which
    // has a "SettingItem"; false with an empty value when there is none.
    bool GetSettings(const _bstr_t& name, _bstr_t& value);
    // Sets that value in the loaded document and returns the whole
    // document's text; empty (nothing changed) when the setting is missing.
    _bstr_t SetSettings(const _bstr_t& name, const _bstr_t& value);
    // The same over "FileType"/"fileType" and "FilePath"/"filePath".
    bool GetFilePath(const _bstr_t& fileType, _bstr_t& path);
    _bstr_t SetFilePath(const _bstr_t& fileType, const _bstr_t& path);

    // Writes the document text to the file as UTF-8 with a matching
    // declaration: into a temporary file beside it first, which then
    // replaces the file, so a failure leaves the old content whole.
    [[nodiscard]] bool SaveToFile(const _bstr_t& path, const _bstr_t& text);
    // Saves a setter's text; an empty one is a change the document did not
    // take (no document, or no such `entry`). False when nothing was saved:
    // NotSaved then says why, as a page tells the user.
    [[nodiscard]] bool SaveChange(const _bstr_t& path, const _bstr_t& text, const _bstr_t& entry);
    _bstr_t NotSaved() const { return m_notSaved; }
    // Why the last load, save or output file failed, in the system's words;
    // empty after a success.
    _bstr_t LastFailure() const { return m_failure; }
    // The system's error code of the last output file that could not be
    // created; ERROR_SUCCESS after a success.
    DWORD LastError() const { return m_error; }

    // The value, or the default when it is empty: an empty setting means
    // the default, never the empty text.
    static _bstr_t OrDefault(const _bstr_t& value, const _bstr_t& defaultValue);
    // A folder typed into a page or kept in the settings, as the drive path
    // the system writes into (platform::TypedFolder): one of blanks is the
    // default, as an empty one is (never the root of the drive), and a name
    // without a drive is taken below the drive's root, never from the
    // current folder.
    static _bstr_t TypedFolder(const _bstr_t& typed, const _bstr_t& defaultFolder);
    // The settings document's value, or the caller's default when the
    // document, the entry or its value is missing or empty.
    static _bstr_t ReadSetting(const _bstr_t& name, const _bstr_t& defaultValue);
    // The same for a folder, as TypedFolder takes it.
    static _bstr_t ReadFilePath(const _bstr_t& fileType, const _bstr_t& defaultPath);
    // Changes the entry and writes the document back; false when the
    // document or the entry is missing or the file cannot be written.
    [[nodiscard]] static bool WriteSetting(const _bstr_t& name, const _bstr_t& value);
    [[nodiscard]] static bool WriteFilePath(const _bstr_t& fileType, const _bstr_t& path);
    // kSettingsFolder + kSettingsFile.
    static _bstr_t SettingsPath();

    // --- output file ---

    // How an output file is written: in place, growing as it is written
    // (others may read it meanwhile: a trace), or whole (a report): into a
    // new file beside it that replaces a file of its name only when closed
    // whole, so a failed or broken run leaves the earlier file as it was and
    // none that looks whole.
    enum class Writing { InPlace, Whole };

    // Closes the open file (as the destructor does), creates every missing folder
    // level of the folder as TypedFolder takes it (an empty one: the
    // drive's root) and creates folder + file name for
    // writing. In place, the file is created new: one that stands at the
    // name is never replaced (LastError ERROR_FILE_EXISTS). Whole, it
    // replaces a regular file of that name when closed; a link, a file with
    // another name or what is no regular file there is refused. False, with
    // no file open and LastFailure saying why, when a folder level or the
    // file cannot be created.
    bool OpenFile(const _bstr_t& folder, const _bstr_t& fileName, Writing writing = Writing::InPlace);
    bool IsOpen() const;
    // Ends the file: flushed and closed in place, or put in place of the
    // earlier file when whole. False when a line, the flush or the
    // replacement failed (LastFailure says why): a file written whole is
    // then dropped, one written in place ends with its last whole line.
    [[nodiscard]] bool CloseFile();
    // Ends the file without keeping what it holds: a file written whole is
    // dropped (the earlier file stays), one written in place is removed.
    void DiscardFile();
    // One line ending in carriage return and line feed, in the ANSI code
    // page (Windows-1252); with timeStamped it begins with the local date
    // and time "YYYY-MM-DD<tab>hh:mm:ss<tab>". Nothing while no file is
    // open. A line that cannot be written is logged, taken back (the file
    // ends with the last whole line) and ends the writing (WriteFailed).
    void WriteLine(const _bstr_t& text, bool timeStamped);
    // Whether a line of the open file could not be written.
    bool WriteFailed() const { return m_writeFailed; }
    // The full path of the file opened last.
    _bstr_t GetFilePathName() const { return m_filePath; }

    // A text from the sensor made safe as part of a file name: the
    // characters \ / : * ? " < > | and control characters removed, then
    // every ".." removed.
    static _bstr_t CleanFileNamePart(const _bstr_t& text);

private:
    bool CreateFolders(const std::wstring& folder);
    // Closes the file; true when everything written holds.
    bool Close(bool keep);
    // Keeps the reason of a failed line, flush or close, once.
    void WriteFailure(const wchar_t* what, DWORD error);

    IXMLDOMDocument2Ptr m_document;
    _bstr_t m_failure;
    DWORD m_error;
    _bstr_t m_notSaved;
    HANDLE m_file;
    std::unique_ptr<platform::FileReplacement> m_whole;
    ULONGLONG m_wholeLines; // bytes of the whole lines written in place
    _bstr_t m_filePath;
    bool m_writeFailed;
};
