/*
 * Version reader that keeps one file's version record in memory between an open and the queries on
 * it.
 */
#pragma once

#include "FileVersionReader.h"

#include <vector>

class CFileVersionReaderImpl : public CFileVersionReader {
public:
    CFileVersionReaderImpl();
    ~CFileVersionReaderImpl() override;

    bool OpenByClsid(REFCLSID classId) override;
    bool OpenModule(HMODULE module) override;
    bool OpenFile(const _bstr_t& path) override;
    _bstr_t GetFileVersion() override;
    _bstr_t GetProductVersion() override;
    _bstr_t GetProductName() override;

    // The registered file of the class's server; empty when none.
    static _bstr_t FindServerPath(REFCLSID classId);

private:
    _bstr_t QueryString(const wchar_t* name);

    // Start of each string query, ending in a backslash; meaningful only while m_opened is true.
    wchar_t m_prefix[256];
    // The raw record; query results point into it.
    std::vector<BYTE> m_data;
    bool m_opened;
};
