// What an apply of a page wrote to the sensor, field by field, and what the
// read after it found in the same registers: whether the sensor keeps each
// field as written, judged in the sensor's own terms (the words of the
// field's registers), never by the digits a page shows. A value the sensor
// clamped, rounded or refused without a word reads back otherwise; one it
// keeps reads back bit for bit, however few of its decimals the page shows
// (and whatever the page makes of it, such as an "auto" offset taken off).
//
// One book per apply, on the command worker that runs it: while it is open
// the handlers of that thread note every block the sensor took and, once
// the write is over (Reading), every block read. The fields are the marks
// a page puts on the values it writes (ModbusData::Owner); a word a page
// sends back as it read it is no field's and is not judged.
//
// A set's apply (Asking) also notes the blocks read before the write: what
// the sensor holds as the set asks. A block whose every word is one the
// sensor holds already is not written (HeldAlready), as long as nothing
// was written before it in the apply (a write may change what the words
// read before it mean, as a selection does); its fields are said held
// already, once the read after the write finds them so.
#pragma once

#include "ModbusData.h"

#include "platform/com/bstr.h"

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ApplyBook {
public:
    enum class Verdict {
        Kept,        // every register of the field reads back as written
        NotKept,     // a register of the field reads back otherwise
        NothingHeld, // a value moving by itself, or one that asks for work
        HeldAlready, // not written: the sensor held its words before and after
    };

    // Opens the book of this thread; the destructor closes it. A book
    // opened while another is open stands aside (the outer one is kept).
    ApplyBook();
    ~ApplyBook();
    ApplyBook(const ApplyBook&) = delete;
    ApplyBook& operator=(const ApplyBook&) = delete;

    // The apply of a set: the reads before the write are what the sensor
    // holds.
    void Asking();
    // A field asked that the page, having read the sensor's value in full,
    // found holding it already: it is not written, and is said held.
    void HeldAsRead(const std::wstring& tag);
    // The write is over: the reads from now on are what the sensor holds.
    void Reading();

    // From the register handlers of the thread: a block the sensor took,
    // and a block read.
    static void Wrote(int registerNumber, const ModbusData& data);
    static void Read(int registerNumber, const ModbusData& data);
    // From the register handlers, before a write: true where the block need
    // not be written, each of its words a value's the sensor holds already
    // (a set's apply, nothing written before it); its fields are noted.
    static bool HeldAlready(int registerNumber, const ModbusData& data);

    // While one lives, the reads of the thread are not the read-back: a
    // scan that selects other entries of a table reads them in the same
    // registers.
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

    private:
        bool m_was;
    };

    // Whether the sensor took a block in the write.
    bool Written() const { return !m_written.empty(); }
    // Whether the apply has a field to say anything of: one written or one
    // held already.
    bool Judged() const { return Written() || !m_order.empty(); }
    // Each field written, in the order first written, with its verdict; a
    // field whose registers the read did not all give back has none (it is
    // left out), unless one that was read back differs.
    std::vector<std::pair<std::wstring, Verdict>> Verdicts() const;

    // The notification of an apply that judged a field, for a frame that
    // works the pages by script (kind 64; controls do not read it): a first
    // line "written" ("not written" where the sensor held every field
    // already), with " read" when the read after it came whole; then one
    // line per field, its tag, a tab and "kept", "not kept", "held" (held
    // already) or "none".
    static constexpr LONG kNotice = 64;
    _bstr_t Notice(bool readWhole) const;

private:
    struct Field {
        bool held = true;
        bool counting = false;
        bool already = false;
        bool seen = false; // held as the page read it, and not written
        // register -> word written
        std::map<int, unsigned short> words;
        std::chrono::steady_clock::time_point when;
    };
    // The field a mark names, noted in the order first named.
    Field& Named(const ModbusData::Mark& mark);
    Verdict Judge(const Field& field, bool& whole) const;

    bool m_asking = false;
    bool m_reading = false;
    bool m_outer = false; // this book is the thread's
    std::vector<std::wstring> m_order;
    std::map<std::wstring, Field> m_fields;
    std::map<int, unsigned short> m_written;
    std::map<int, unsigned short> m_readBack;
    // Read before the write of a set's apply.
    std::map<int, unsigned short> m_held;
};
