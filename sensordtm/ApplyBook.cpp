#include "ApplyBook.h"

#include <algorithm>

namespace {

thread_local ApplyBook* t_book = nullptr;
thread_local bool t_aside = false;

} // namespace

ApplyBook::ApplyBook()
{
    if (!t_book) {
        t_book = this;
        m_outer = true;
    }
}

ApplyBook::~ApplyBook()
{
    if (m_outer)
        t_book = nullptr;
}

void ApplyBook::Reading() { m_reading = true; }

void ApplyBook::Wrote(int registerNumber, const ModbusData& data)
{
    ApplyBook* book = t_book;
    // What a read writes (a scan's selection, put back) is no part of what
    // the apply asked the sensor to keep.
    if (!book || book->m_reading)
        return;
    const std::vector<unsigned short> words = data.Words();
    const int end = registerNumber + static_cast<int>(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        book->m_written[registerNumber + static_cast<int>(i)] = words[i];
    // A field written again, marked or not, is to hold its last words.
    for (auto& [tag, field] : book->m_fields)
        for (auto& [reg, word] : field.words)
            if (reg >= registerNumber && reg < end)
                word = words[static_cast<std::size_t>(reg - registerNumber)];
    for (const ModbusData::Mark& mark : data.Marks()) {
        if (std::find(book->m_order.begin(), book->m_order.end(), mark.tag) == book->m_order.end())
            book->m_order.push_back(mark.tag);
        Field& field = book->m_fields[mark.tag];
        field.held = field.held && mark.held;
        const int first = registerNumber + static_cast<int>(mark.offset / 2);
        const int last = registerNumber + static_cast<int>((mark.offset + mark.count + 1) / 2);
        for (int reg = first; reg < last && reg < end; ++reg)
            field.words[reg] = words[static_cast<std::size_t>(reg - registerNumber)];
    }
}

void ApplyBook::Read(int registerNumber, const ModbusData& data)
{
    ApplyBook* book = t_book;
    if (!book || !book->m_reading || t_aside)
        return;
    const std::vector<unsigned short> words = data.Words();
    for (std::size_t i = 0; i < words.size(); ++i)
        book->m_readBack[registerNumber + static_cast<int>(i)] = words[i];
}

ApplyBook::Aside::Aside() : m_was(t_aside) { t_aside = true; }

ApplyBook::Aside::~Aside() { t_aside = m_was; }

std::vector<std::pair<std::wstring, ApplyBook::Verdict>> ApplyBook::Verdicts() const
{
    std::vector<std::pair<std::wstring, Verdict>> verdicts;
    for (const std::wstring& tag : m_order) {
        const Field& field = m_fields.at(tag);
        if (!field.held) {
            verdicts.emplace_back(tag, Verdict::NothingHeld);
            continue;
        }
        bool whole = true, differs = false;
        for (const auto& [reg, word] : field.words) {
            const auto read = m_readBack.find(reg);
            if (read == m_readBack.end())
                whole = false;
            else if (read->second != word)
                differs = true;
        }
        if (differs)
            verdicts.emplace_back(tag, Verdict::NotKept);
        else if (whole && !field.words.empty())
            verdicts.emplace_back(tag, Verdict::Kept);
    }
    return verdicts;
}

_bstr_t ApplyBook::Notice(bool readWhole) const
{
    std::wstring text = readWhole ? L"written read" : L"written";
    for (const auto& [tag, verdict] : Verdicts())
        text += L"\n" + tag + L"\t" + (verdict == Verdict::Kept ? L"kept" : verdict == Verdict::NotKept ? L"not kept" : L"none");
    return _bstr_t(text.c_str());
}
