// The texts of the sensor's warning and error bits and of a channel's
// status word, by sensor type and generation.
#include "ModbusHelper.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kKey = L"##ModbusHelperStatusWarningErrorText";

// Maps the flat word index of the case table onto the record: 0 to 3 pick a warning word, 4 to 7
// an error word, so 5 is errors[1]. The result is a reference, so a mask or text set through it
// lands in the record itself.
StatusWord& Word(StatusWarningErrorRecord& record, int word) { return word < 4 ? record.warnings[word] : record.errors[word - 4]; }

} // namespace

TEST(StatusTexts, SetBitsGetTheirTextBySensor)
{
    // word: 0-3 warning words 1-4, 4-7 error words 1-4.
    const struct {
        const wchar_t* type;
        const wchar_t* generation;
        int word;
        int bit;
        // A bit without a text for the given sensor and generation falls back to W02 or E02
        // followed by the bit number. Bit 24 of word 7 is E34 for YVK of generation H, but "E02
        // 24" for YVK of generation M.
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
        // Names 0 and 5 go in front of some texts, with a blank between: name 0 before W03, name 5
        // before W08.
        TextList<32> names;
        names[0] = L"O2";
        names[5] = L"REDOX";
        StatusWarningErrorRecord record;
        Word(record, c.word).mask = 1ul << c.bit;
        ModbusHelper().GetStatusWarningErrorTexts(identity, record, names);
        EXPECT_EQ(Word(record, c.word).texts[c.bit].str(), c.text);
    }
}

TEST(StatusTexts, TextZeroAlwaysClearBitsKeepTheirs)
{
    SensorIdentity identity;
    identity.typeCode = L"YVK";
    identity.generation = L"M";
    StatusWarningErrorRecord record;
    // Slot 1 of the eight words gets a marker while the masks stay untouched, so the call must
    // leave it as it is.
    for (int w = 0; w < 8; ++w)
        Word(record, w).texts[1] = L"kept";
    ModbusHelper().GetStatusWarningErrorTexts(identity, record, TextList<32>());
    for (int w = 0; w < 8; ++w) {
        EXPECT_EQ(Word(record, w).texts[0].str(), kKey + (w < 4 ? L"W01" : L"E01")) << w;
        EXPECT_EQ(Word(record, w).texts[1], _bstr_t(L"kept")) << w;
    }
    // An empty name 0 leaves the blank in front.
    record.warnings[0].mask = 1;
    // The same record goes in again. Slot 0 serves both cases: W01 while its bit is clear, the
    // text of bit 0 once it is set.
    ModbusHelper().GetStatusWarningErrorTexts(identity, record, TextList<32>());
    EXPECT_EQ(record.warnings[0].texts[0].str(), L" " + kKey + L"W03");
}

TEST(StatusTexts, ChannelStateText)
{
    // Bits 0 to 4 stand for S02 to S06, joined in bit order: 17 is bits 0 and 4, hence S02 and
    // S06. Zero has its own text S01, whereas a word with just higher bits, such as 32, gives an
    // empty text.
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
