/*
 * Records register traffic during an apply and judges each marked field by comparing words written
 * with words read back. The static hooks find the open book through a thread-local pointer, so
 * they note nothing on a thread without one. Asking sends reads to m_held, Reading sends later
 * ones to m_readBack, and Judge compares the latter with each field's words. Calls therefore have
 * to run in order: Asking if wanted, the reads, the writes, Reading, the read-back, then Verdicts
 * or Notice.
 */
#include "ApplyBook.h"

#include <algorithm>

namespace {

thread_local ApplyBook* t_book = nullptr;
thread_local bool t_aside = false;

} // namespace

// Only the first book on a thread registers itself. An inner one gets no traffic, as the hooks go
// on filling the outer book.
ApplyBook::ApplyBook()
{
    if (!t_book) {
        t_book = this;
        m_outer = true;
    }
}

ApplyBook::~ApplyBook()
{
    // An inner book must leave the pointer alone, or the outer one would stop recording halfway.
    if (m_outer)
        t_book = nullptr;
}

void ApplyBook::Asking() { m_asking = true; }

void ApplyBook::Reading() { m_reading = true; }

void ApplyBook::HeldAsRead(const std::wstring& tag)
{
    ModbusData::Mark mark;
    mark.tag = tag;
    // Leaves the field without words; Judge takes seen with no words as held already.
    Named(mark).seen = true;
}

ApplyBook::Field& ApplyBook::Named(const ModbusData::Mark& mark)
{
    // m_order keeps first-named order, which the map, sorted by tag, would lose. Both are filled
    // here, so Verdicts can use at() on every tag.
    if (std::find(m_order.begin(), m_order.end(), mark.tag) == m_order.end())
        m_order.push_back(mark.tag);
    return m_fields[mark.tag];
}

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
    const auto now = std::chrono::steady_clock::now();
    for (const ModbusData::Mark& mark : data.Marks()) {
        Field& field = book->Named(mark);
        // Marks for one tag add up: a single mark that is not held makes the whole field not held,
        // and a single counting one makes it counting.
        field.held = field.held && mark.held;
        field.counting = field.counting || mark.counting;
        field.already = false;
        field.when = now;
        // Offset and count are in bytes, two to a register, and the end is rounded up. Offset 3
        // with count 2 covers bytes 3 and 4, so first is 1 and last is 3 above the block's start:
        // registers 1 and 2.
        const int first = registerNumber + static_cast<int>(mark.offset / 2);
        const int last = registerNumber + static_cast<int>((mark.offset + mark.count + 1) / 2);
        for (int reg = first; reg < last && reg < end; ++reg)
            field.words[reg] = words[static_cast<std::size_t>(reg - registerNumber)];
    }
}

bool ApplyBook::HeldAlready(int registerNumber, const ModbusData& data)
{
    ApplyBook* book = t_book;
    if (!book || !book->m_asking || book->m_reading || !book->m_written.empty() || data.Marks().empty())
        return false;
    // Work and a running value are written whatever the sensor holds.
    for (const ModbusData::Mark& mark : data.Marks())
        if (!mark.held || mark.counting)
            return false;
    const std::vector<unsigned short> words = data.Words();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto held = book->m_held.find(registerNumber + static_cast<int>(i));
        // A register that was never read counts as different, so the block is written.
        if (held == book->m_held.end() || held->second != words[i])
            return false;
    }
    for (const ModbusData::Mark& mark : data.Marks()) {
        Field& field = book->Named(mark);
        // Words noted by an earlier block stay as they are.
        if (!field.words.empty())
            continue;
        field.already = true;
        const int first = registerNumber + static_cast<int>(mark.offset / 2);
        const int last = registerNumber + static_cast<int>((mark.offset + mark.count + 1) / 2);
        for (int reg = first; reg < last && reg < registerNumber + static_cast<int>(words.size()); ++reg)
            field.words[reg] = words[static_cast<std::size_t>(reg - registerNumber)];
    }
    return true;
}

void ApplyBook::Read(int registerNumber, const ModbusData& data)
{
    ApplyBook* book = t_book;
    if (!book || t_aside || !(book->m_reading || book->m_asking))
        return;
    // Before Reading, a read is what the sensor held; after it, the read-back. A register read
    // twice keeps its latest word.
    std::map<int, unsigned short>& into = book->m_reading ? book->m_readBack : book->m_held;
    const std::vector<unsigned short> words = data.Words();
    for (std::size_t i = 0; i < words.size(); ++i)
        into[registerNumber + static_cast<int>(i)] = words[i];
}

// The previous state is saved and put back, so when one Aside ends inside another the thread stays
// aside.
ApplyBook::Aside::Aside() : m_was(t_aside) { t_aside = true; }

ApplyBook::Aside::~Aside() { t_aside = m_was; }

ApplyBook::Verdict ApplyBook::Judge(const Field& field, bool& whole) const
{
    // whole tells Verdicts whether the read-back covered every register of the field; a field
    // without words starts as not whole.
    whole = !field.words.empty();
    if (!field.held)
        return Verdict::NothingHeld;
    if (field.seen && field.words.empty()) {
        whole = true;
        return Verdict::HeldAlready;
    }
    bool differs = false;
    std::vector<unsigned short> read;
    for (const auto& [reg, word] : field.words) {
        const auto found = m_readBack.find(reg);
        if (found == m_readBack.end()) {
            whole = false;
            continue;
        }
        // Registers missing from the read-back are skipped, so read lines up with field.words only
        // when whole is true. The counting branch relies on that.
        read.push_back(found->second);
        differs = differs || found->second != word;
    }
    if (field.counting) {
        // Where a value counting by the second can be now: from the value
        // written to it plus the seconds since (begun ones too: it may have
        // stepped on right after the write).
        if (!whole)
            return Verdict::Kept;
        // Joins the words with the lowest register as the low 16 bits: words 5 and 1 make 5 +
        // 65536 = 65541.
        unsigned long long written = 0, now = 0;
        int shift = 0;
        for (const auto& [reg, word] : field.words) {
            written |= static_cast<unsigned long long>(word) << shift;
            now |= static_cast<unsigned long long>(read[static_cast<std::size_t>(shift / 16)]) << shift;
            shift += 16;
        }
        const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - field.when).count();
        // If 100 was written 3.4 seconds ago, since is 3 and 100 to 104 pass. A lower value fails,
        // so a counter that has wrapped round is judged not kept.
        return now >= written && now <= written + static_cast<unsigned long long>(since) + 1 ? Verdict::Kept : Verdict::NotKept;
    }
    // Comes before the already test, so a field that was skipped as held but now reads otherwise
    // is reported as not kept.
    if (differs)
        return Verdict::NotKept;
    return field.already ? Verdict::HeldAlready : Verdict::Kept;
}

std::vector<std::pair<std::wstring, ApplyBook::Verdict>> ApplyBook::Verdicts() const
{
    std::vector<std::pair<std::wstring, Verdict>> verdicts;
    for (const std::wstring& tag : m_order) {
        bool whole = false;
        const Verdict verdict = Judge(m_fields.at(tag), whole);
        // A field the read did not give back whole has no verdict, unless
        // what was read of it differs.
        if (verdict == Verdict::NothingHeld || verdict == Verdict::NotKept || whole)
            verdicts.emplace_back(tag, verdict);
    }
    return verdicts;
}

// A field tagged A that was written and kept gives "written read", a new line, then "A", a tab and
// "kept". Fields that Verdicts leaves out get no line.
_bstr_t ApplyBook::Notice(bool readWhole) const
{
    std::wstring text = std::wstring(Written() ? L"written" : L"not written") + (readWhole ? L" read" : L"");
    for (const auto& [tag, verdict] : Verdicts())
        text += L"\n" + tag + L"\t" +
                (verdict == Verdict::Kept          ? L"kept"
                 : verdict == Verdict::NotKept     ? L"not kept"
                 : verdict == Verdict::HeldAlready ? L"held"
                                                   : L"none");
    return _bstr_t(text.c_str());
}
