// The texts of the sensor's warning and error bits and of a channel's
// status word, by sensor type and generation.
#include "ModbusHelper.h"

#include <gtest/gtest.h>

namespace {

// Checks the texts that ModbusHelper gives for the set bits of eight warning and error words and
// for a channel's status word. A test sets a mask through Word, hands the record to
// GetStatusWarningErrorTexts with a sensor identity and the channel names, and reads the texts
// back from the same record. Expected texts are kKey followed by a short code such as W03, some
// with a channel name in front. Selected cases come first; the last test runs a table of bits
// against a set of sensor types and generations.
const std::wstring kKey = L"##ModbusHelperStatusWarningErrorText";

// Returns a reference, so that setting a mask or text changes the record itself. Numbers 4 to 7
// are moved down by four: word 5 is errors[1], the second error word. There is no range check, so
// callers must stay within 0 to 7.
StatusWord& Word(StatusWarningErrorRecord& record, int word) { return word < 4 ? record.warnings[word] : record.errors[word - 4]; }

} // namespace

TEST(StatusTexts, SetBitsGetTheirTextBySensor)
{
    // word: 0-3 warning words 1-4, 4-7 error words 1-4.
    const struct {
        const wchar_t* type;
        const wchar_t* generation;
        int word;
        // Serves both as the shift for the mask and as the index into the texts of the word.
        int bit;
        std::wstring text;
    } cases[] = {
        {L"YVK", L"M", 0, 0, L"O2 " + kKey + L"W03"},
        {L"", L"", 0, 0, L"O2 " + kKey + L"W03"}, // every sensor
        {L"XUJ", L"M", 0, 3, L"O2 " + kKey + L"W06"},
        {L"YVK", L"M", 0, 3, kKey + L"W02 3"},
        {L"VQY", L"H", 0, 25, L"REDOX " + kKey + L"W08"},
        {L"ZZZ", L"M", 0, 27, L"REDOX " + kKey + L"W10"},
        {L"QJT", L"M", 0, 30, kKey + L"W11"},
        {L"YVK", L"M", 2, 2, kKey + L"W21"},
        {L"YVK", L"H", 2, 2, kKey + L"W02 2"},
        {L"VQY", L"M", 2, 2, kKey + L"W21"},
        {L"YVK", L"M", 2, 4, kKey + L"W02 4"},
        {L"YVK", L"M", 3, 1, kKey + L"W26"},
        {L"QJT", L"M", 4, 1, L"O2 " + kKey + L"E04"},
        {L"ZUB", L"M", 4, 1, kKey + L"E02 1"},
        {L"", L"", 4, 25, L"REDOX " + kKey + L"E19"},
        {L"WFQ", L"M", 4, 30, kKey + L"E23"},
        {L"XUJ", L"M", 5, 1, L"O2 " + kKey + L"E25"},
        {L"YVK", L"M", 7, 24, kKey + L"E02 24"},
        {L"YVK", L"X", 7, 24, kKey + L"E02 24"},
        {L"YVK", L"H", 7, 24, kKey + L"E34"},
        {L"QJT", L"M", 7, 24, kKey + L"E34"},
        {L"yvk", L"M", 7, 2, kKey + L"E02 2"}, // codes compare exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " bit " << c.bit << " " << _bstr_t(c.type).utf8()
                                        << _bstr_t(c.generation).utf8());
        SensorIdentity identity;
        identity.typeCode = c.type;
        identity.generation = c.generation;
        TextList<32> names;
        // Names 0 and 5 are the two that expected texts carry in front; the other entries stay
        // unset.
        names[0] = L"O2";
        names[5] = L"REDOX";
        StatusWarningErrorRecord record;
        Word(record, c.word).mask = 1ul << c.bit;
        ModbusHelper().GetStatusWarningErrorTexts(identity, record, names);
        // A bit that has no text for the given sensor falls back to W02 or E02 with the bit
        // number: bit 3 of the first warning word is W06 for XUJ but "W02 3" for YVK.
        EXPECT_EQ(Word(record, c.word).texts[c.bit].str(), c.text);
    }
}

TEST(StatusTexts, TextZeroAlwaysClearBitsKeepTheirs)
{
    SensorIdentity identity;
    identity.typeCode = L"YVK";
    identity.generation = L"M";
    StatusWarningErrorRecord record;
    // Index 1 gets a marker while its bit stays clear, so a call that rewrote or emptied the texts
    // of clear bits would show.
    for (int w = 0; w < 8; ++w)
        Word(record, w).texts[1] = L"kept";
    ModbusHelper().GetStatusWarningErrorTexts(identity, record, TextList<32>());
    for (int w = 0; w < 8; ++w) {
        // Text 0 is filled although no bit is set: W01 in the warning words and E01 in the error
        // words.
        EXPECT_EQ(Word(record, w).texts[0].str(), kKey + (w < 4 ? L"W01" : L"E01")) << w;
        EXPECT_EQ(Word(record, w).texts[1], _bstr_t(L"kept")) << w;
    }
    // An empty name 0 leaves the blank in front.
    record.warnings[0].mask = 1;
    ModbusHelper().GetStatusWarningErrorTexts(identity, record, TextList<32>());
    // Once bit 0 is set, its own text W03 takes the place of W01 in text 0.
    EXPECT_EQ(record.warnings[0].texts[0].str(), L" " + kKey + L"W03");
}

// Bits 0 to 4 add the texts S02 to S06, joined by " + " in rising bit order: 0x1C has bits 2, 3
// and 4 and gives S04, S05 and S06. S01 stands for a word of zero, not for a word without known
// bits, so 32 gives an empty text.
TEST(StatusTexts, ChannelStateText)
{
    const struct {
        ULONG word;
        std::wstring text;
    } cases[] = {
        {0, kKey + L"S01"},
        {3, kKey + L"S02 + " + kKey + L"S03"},
        {17, kKey + L"S02 + " + kKey + L"S06"},
        {0x1C, kKey + L"S04 + " + kKey + L"S05 + " + kKey + L"S06"},
        {32, L""},
        {0xFFFFFFE0, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModbusHelper().GetSensorStateText(c.word).str(), c.text) << std::hex << c.word;
}

// Every row of the bit table, for each sensor it names and for those it
// does not (which get the generic text of the word).
TEST(StatusTexts, EveryRowOfTheBitTable)
{
    struct Row {
        int word; // 0-3 warning words 1-4, 4-7 error words 1-4
        int bit;
        const wchar_t* key;
        int name;               // -1 the text alone, else the channel name in front
        const wchar_t* sensors; // "*" every sensor; "YVK:M" a type of one generation
    };
    const Row rows[] = {
        {0, 0, L"W03", 0, L"*"}, {0, 1, L"W04", 0, L"YVK VQY"}, {0, 2, L"W05", 0, L"YVK VQY"}, {0, 3, L"W06", 0, L"XUJ"},
        {0, 4, L"W07", 0, L"XUJ"}, {0, 25, L"W08", 5, L"YVK VQY"}, {0, 26, L"W09", 5, L"YVK VQY"}, {0, 27, L"W10", 5, L"*"},
        {0, 30, L"W11", -1, L"QJT"}, {0, 31, L"W12", -1, L"YVK VQY"}, {1, 0, L"W13", 0, L"*"}, {1, 1, L"W14", 0, L"*"},
        {1, 2, L"W15", 0, L"YVK VQY"}, {2, 0, L"W19", -1, L"YVK VQY"}, {2, 1, L"W20", -1, L"YVK VQY"},
        {2, 2, L"W21", -1, L"YVK:M VQY:M"}, {2, 5, L"W22", -1, L"YVK:M"}, {2, 6, L"W23", -1, L"YVK:M"}, {2, 7, L"W24", -1, L"YVK:M"},
        {3, 0, L"W25", -1, L"YVK:M"}, {3, 1, L"W26", -1, L"YVK:M"},
        {4, 0, L"E03", 0, L"*"}, {4, 1, L"E04", 0, L"YVK QJT VQY"}, {4, 5, L"E05", -1, L"ZUB WFQ"}, {4, 6, L"E06", -1, L"ZUB WFQ"},
        {4, 7, L"E07", -1, L"ZUB WFQ"}, {4, 8, L"E08", -1, L"ZUB WFQ"}, {4, 10, L"E09", -1, L"JKV XUJ"}, {4, 11, L"E10", -1, L"JKV XUJ"},
        {4, 12, L"E11", -1, L"JKV XUJ"}, {4, 13, L"E12", -1, L"JKV XUJ"}, {4, 15, L"E13", -1, L"ZUB"}, {4, 16, L"E14", -1, L"ZUB"},
        {4, 17, L"E15", -1, L"ZUB"}, {4, 18, L"E16", -1, L"ZUB"}, {4, 20, L"E17", -1, L"QJT"}, {4, 21, L"E18", -1, L"QJT"},
        {4, 25, L"E19", 5, L"*"}, {4, 27, L"E20", -1, L"WFQ"}, {4, 28, L"E21", -1, L"WFQ"}, {4, 29, L"E22", -1, L"WFQ"},
        {4, 30, L"E23", -1, L"WFQ"}, {5, 0, L"E24", 0, L"YVK VQY"}, {5, 1, L"E25", 0, L"QJT ZUB WFQ JKV XUJ"},
        {6, 0, L"E26", -1, L"YVK:M"}, {6, 1, L"E27", -1, L"YVK:M"}, {7, 0, L"E28", -1, L"YVK:M"}, {7, 1, L"E29", -1, L"YVK:M"},
        {7, 2, L"E30", -1, L"YVK VQY"}, {7, 3, L"E31", -1, L"YVK VQY"}, {7, 16, L"E32", -1, L"YVK VQY"}, {7, 23, L"E33", -1, L"YVK VQY"},
        {7, 24, L"E34", -1, L"QJT ZUB WFQ JKV XUJ VQY YVK:H"},
    };
    // Tells whether a row names the sensor. It cuts the list at blanks and each entry at its
    // colon; an entry without a colon fits both generations. For "YVK:M VQY:M", type VQY with
    // generation H matches neither entry and gives false.
    auto applies = [](const std::wstring& sensors, const std::wstring& type, const std::wstring& generation) {
        if (sensors == L"*")
            return true;
        for (std::size_t at = 0; at < sensors.size();) {
            std::size_t end = sensors.find(L' ', at);
            const std::wstring entry = sensors.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
            const std::size_t colon = entry.find(L':');
            // Without a colon the position is npos, so substr(0, colon) is the whole entry and the
            // type alone decides; the check for npos also keeps the second substr from being
            // reached.
            if (entry.substr(0, colon) == type && (colon == std::wstring::npos || entry.substr(colon + 1) == generation))
                return true;
            // After the last entry the position becomes the list's length, which ends the loop;
            // otherwise it steps over the blank.
            at = end == std::wstring::npos ? sensors.size() : end + 1;
        }
        return false;
    };
    TextList<32> names;
    names[0] = L"O2";
    names[5] = L"REDOX";
    for (const Row& row : rows) {
        // AAA is named in no row, so it gets a specific text from the "*" rows and the general one
        // from the rest.
        for (const wchar_t* type : {L"YVK", L"VQY", L"XUJ", L"QJT", L"ZUB", L"WFQ", L"JKV", L"AAA"}) {
            for (const wchar_t* generation : {L"M", L"H"}) {
                SCOPED_TRACE(testing::Message() << "word " << row.word << " bit " << row.bit << " " << _bstr_t(type).utf8() << " "
                                                << _bstr_t(generation).utf8());
                SensorIdentity identity;
                identity.typeCode = type;
                identity.generation = generation;
                // A new record for each combination keeps masks and texts of an earlier one out of
                // the result.
                StatusWarningErrorRecord record;
                // The shift is done on an unsigned long because the table goes up to bit 31, which
                // a signed 32-bit value could not hold as a positive number.
                Word(record, row.word).mask = 1ul << row.bit;
                ModbusHelper().GetStatusWarningErrorTexts(identity, record, names);
                std::wstring expected;
                // The row for word 0, bit 25 shows both ways: YVK expects "REDOX " with kKey and
                // W08, while ZUB expects kKey with "W02 25" and no channel name.
                if (applies(row.sensors, type, generation))
                    expected = (row.name < 0 ? L"" : names[row.name].str() + L" ") + kKey + row.key;
                else
                    expected = kKey + (row.word < 4 ? L"W02 " : L"E02 ") + std::to_wstring(row.bit);
                EXPECT_EQ(Word(record, row.word).texts[row.bit].str(), expected);
            }
        }
    }
}
