/*
 * Shows the sensing material's name and coefficients and writes edited coefficients back, driven
 * by two tables: one lists the register blocks, the other ties a coefficient to its tag, record
 * fields and register. A read fills two equal records and a shadow of the raw words. An edit
 * changes only the edit record, so a difference between the two texts is what marks a coefficient
 * as modified. A write converts the differing texts and patches them into the shadow's words, so
 * it needs an earlier read of the block. The records are copied in and out under m_recordLock.
 */
#include "MeasurementSensingMaterialView.h"

#include "AutoLock.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// Position of the name in the record's texts. It has no row in kCoefficients, so it is shown but
// can be neither edited nor written.
constexpr int kNameField = 0;

// One register block of singles, read and written whole.
struct Block {
    int reg;
    // Counted in registers, not coefficients: a single takes two, so 8 holds four of them and 4
    // holds two.
    int count;
    const wchar_t* progress; // sent before its read
};
// Coefficient::block is a position in this table, so inserting or reordering rows here means
// renumbering that column.
const Block kBlocks[] = {
    {4856, 8, L"30"}, {4864, 8, L"40"}, {5480, 8, L"50"}, {5488, 4, L"60"}, {5496, 4, L"70"}, {5504, 4, L"80"}, {5512, 4, L"90"},
};

// The coefficients in view-data order.
struct Coefficient {
    const wchar_t* tag;
    int field;     // in the record
    // Two rows may share a unit field: limitCoefficient1min and limitCoefficient1max both fill
    // field 19 with the same text.
    int unitField; // in the record
    const wchar_t* unit;
    int block;     // index into kBlocks
    // Must lie inside the block named beside it, since reading and writing turn its distance from
    // the block's start into a byte position.
    int reg;
    // Rows of one section must stay together: GetAppLayout adds a caption whenever this text
    // changes from one row to the next.
    const wchar_t* section; // label number of its caption
    const wchar_t* label;
    // The letters in 15A to 15D keep four tooltips apart where the label is 15 each time.
    const wchar_t* tooltip;
    ULONG controlId;
};
const Coefficient kCoefficients[] = {
    {L"quality1Parameter1", 1, 2, L"", 0, 4856, L"11", L"12", L"12", 1821},
    {L"quality1Parameter2", 3, 4, L"1/\u00B0", 0, 4858, L"11", L"13", L"13", 1822},
    {L"quality1Parameter3", 5, 6, L"", 0, 4860, L"11", L"14", L"14", 1823},
    {L"quality1Parameter4", 7, 8, L"", 0, 4862, L"11", L"15", L"15A", 1824},
    {L"quality2Parameter1", 9, 10, L"", 1, 4864, L"11", L"16", L"16", 1825},
    {L"quality2Parameter2", 11, 12, L"1/(\u00B0C^2)", 1, 4866, L"11", L"17", L"17", 1826},
    {L"quality2Parameter3", 13, 14, L"\u00B0C", 1, 4868, L"11", L"18", L"18", 1827},
    {L"quality2Parameter4", 15, 16, L"", 1, 4870, L"11", L"15", L"15B", 1828},
    {L"limitCoefficient1min", 17, 19, L"\u00B0", 2, 5480, L"21", L"22", L"22", 1831},
    {L"limitCoefficient1max", 18, 19, L"\u00B0", 2, 5482, L"21", L"23", L"23", 1832},
    {L"limitCoefficient2min", 20, 22, L"1/mbar", 2, 5484, L"21", L"24", L"24", 1833},
    {L"limitCoefficient2max", 21, 22, L"1/mbar", 2, 5486, L"21", L"25", L"25", 1834},
    {L"sensingMaterialParameter11", 23, 24, L"\u00B0", 3, 5488, L"31", L"32", L"32", 1841},
    {L"sensingMaterialParameter12", 25, 26, L"", 3, 5490, L"31", L"15", L"15C", 1842},
    {L"sensingMaterialParameter21", 27, 28, L"\u00B0", 4, 5496, L"31", L"33", L"33", 1843},
    {L"sensingMaterialParameter22", 29, 30, L"", 4, 5498, L"31", L"15", L"15D", 1844},
    {L"sensingMaterialParameter31", 31, 32, L"\u00B0/(\u00B0C^2)", 5, 5504, L"31", L"34", L"34", 1845},
    {L"sensingMaterialParameter32", 33, 34, L"\u00B0C", 5, 5506, L"31", L"35", L"35", 1846},
    {L"sensingMaterialParameter41", 35, 36, L"1/{mbar* (\u00B0C^0.5)}", 6, 5512, L"31", L"36", L"36", 1847},
    {L"sensingMaterialParameter42", 37, 38, L"\u00B0C", 6, 5514, L"31", L"37", L"37", 1848},
};

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"MeasurementSensingMaterialViewGetAppLayout") + _bstr_t(number)); }

// Opens every coefficient without a condition. Converting its text is left to WriteRecord.
EditRule Rule()
{
    EditRule rule;
    for (const Coefficient& c : kCoefficients)
        rule.AddField(c.tag, true, T(c.label));
    return rule;
}

} // namespace

// All three conditions must hold. Generation H passes with any identification number, generation M
// only from 42 on, so M with 41 is turned down. The part numbers page asks here too before it
// exports.
bool MeasurementSensingMaterialView::OffersPage(const SensorIdentity& identity)
{
    const bool type = identity.typeCode == L"YVK" || identity.typeCode == L"VQY";
    const bool level = identity.operatorLevel == L"D" || identity.operatorLevel == L"H";
    const bool firmware = identity.generation == L"H" || (identity.generation == L"M" && identity.identificationNumber >= 42);
    return type && level && firmware;
}

MeasurementSensingMaterialView::MeasurementSensingMaterialView(ViewManager& viewManager)
    : AbstractView(viewManager), m_modbus(viewManager.GetCore())
{
}

MeasurementSensingMaterialView::~MeasurementSensingMaterialView() = default;

// Copies both records under one lock, so the pair belongs to the same moment and can be compared
// afterwards without holding the lock.
void MeasurementSensingMaterialView::Snapshot(MeasurementSensingMaterialRecord& sensor, MeasurementSensingMaterialRecord& edit)
{
    CAutoLock lock(m_recordLock);
    sensor = m_sensorRec;
    edit = m_editRec;
}

bool MeasurementSensingMaterialView::ReadRecord()
{
    // Starts from the present texts, so that after a failure the fields not reached keep what they
    // held before.
    MeasurementSensingMaterialRecord read, unused;
    Snapshot(read, unused);
    // A fresh shadow holds only the blocks this read gets through; WriteRecord refuses edits in
    // the others.
    RegisterShadow shadow;
    CBaseException failure;
    Progress(L"true");
    Progress(L"20");
    try {
        // Eight registers are the 16 bytes of the name.
        read.texts[kNameField] = m_modbus.ReadRegisters(1400, 8).GetString(16);
        for (int b = 0; b < static_cast<int>(std::size(kBlocks)); ++b) {
            Progress(kBlocks[b].progress);
            ModbusData data = shadow.Read(m_modbus, kBlocks[b].reg, kBlocks[b].count);
            for (const Coefficient& c : kCoefficients) {
                if (c.block != b)
                    continue;
                // A register is two bytes: 4866 in the block from 4864 gives byte 4, the second
                // single.
                data.SetCursor(2 * (c.reg - kBlocks[b].reg));
                read.texts[c.field] = FormatDouble(data.GetFloat(), -1);
                read.texts[c.unitField] = c.unit;
            }
        }
        Progress(L"100");
    } catch (...) {
        // The failure is kept rather than passed on, so that the progress is ended and the texts
        // read so far are stored before EndRead gets it.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        CAutoLock lock(m_recordLock);
        m_sensorRec = read;
        // Makes both records equal, which discards edits not yet written.
        m_editRec = read;
        m_shadow = shadow;
    }
    return EndRead(failure);
}

bool MeasurementSensingMaterialView::WriteRecord()
{
    MeasurementSensingMaterialRecord sensor, edit;
    Snapshot(sensor, edit);
    const EditRule rule = Rule();

    // Every edited block is converted before the first write.
    std::vector<std::pair<int, ModbusData>> writes;
    for (int b = 0; b < static_cast<int>(std::size(kBlocks)); ++b) {
        std::vector<const Coefficient*> edited;
        // The texts are compared, not the numbers, so a value retyped in another notation counts
        // as edited and its block is written.
        for (const Coefficient& c : kCoefficients)
            if (c.block == b && edit.texts[c.field] != sensor.texts[c.field])
                edited.push_back(&c);
        if (edited.empty())
            continue;
        std::vector<float> values;
        for (const Coefficient* c : edited) {
            try {
                values.push_back(StrictConversions::ToFiniteFloat(edit.texts[c->field]));
            } catch (...) {
                ReportRefusal(rule.RefusalText(c->tag, edit.texts[c->field]));
                return false;
            }
        }
        const int first = kBlocks[b].reg;
        // A block the last read did not reach has no words to keep.
        if (!m_shadow.Has(first)) {
            ReportRefusal(rule.RefusalText(edited.front()->tag, edit.texts[edited.front()->field]));
            return false;
        }
        // values runs parallel to edited, so index i gives the number of the coefficient at i. An
        // edit of limitCoefficient1max alone replaces the four bytes from byte 4 of block 5480 and
        // leaves the other three limits as read.
        writes.emplace_back(first, m_shadow.Patched(first, 0, [&](ModbusData& data) {
            for (std::size_t i = 0; i < edited.size(); ++i) {
                data.SetCursor(2 * (edited[i]->reg - first));
                data.Owner(edited[i]->tag);
                data.PutFloat(values[i]);
            }
        }));
    }

    CBaseException failure;
    try {
        // Blocks go out in the order of kBlocks. The first failure ends the loop, and blocks sent
        // before it stay written.
        for (const auto& [reg, data] : writes)
            m_modbus.WriteRegisters(reg, data);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

bool MeasurementSensingMaterialView::UpdateViewData()
{
    MeasurementSensingMaterialRecord sensor, edit;
    Snapshot(sensor, edit);
    CViewData viewData;
    bool modified = false;
    for (const Coefficient& c : kCoefficients) {
        const bool changed = edit.texts[c.field] != sensor.texts[c.field];
        modified = modified || changed;
        viewData.AddControlData(c.tag, edit.texts[c.field], edit.texts[c.unitField], true, changed);
        viewData.SetTooltip(T((std::wstring(c.tooltip) + L"Tooltip").c_str()));
    }
    Notify(14, viewData.GetXml());
    // Sent after every update, also when nothing differs, so that undoing the last edit by hand
    // takes the modified state back.
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool MeasurementSensingMaterialView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked before the edit is judged, because the refused and the accepted path both need the
    // answer.
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        // The lock ends with this scope, before UpdateViewData takes it again through Snapshot.
        CAutoLock lock(m_recordLock);
        for (const Coefficient& c : kCoefficients)
            if (tag == c.tag)
                m_editRec.texts[c.field] = value;
    }
    UpdateViewData();
    if (enter)
        FocusApply();
    return true;
}

_bstr_t MeasurementSensingMaterialView::GetAppLayout()
{
    MeasurementSensingMaterialRecord sensor, edit;
    Snapshot(sensor, edit);
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(1810, T(L"01") + _bstr_t(L" ") + T(L"02"));
    layout.AddStaticTextControl(1811, L"sensingMaterialName", sensor.texts[kNameField]);
    const wchar_t* section = L"";
    for (const Coefficient& c : kCoefficients) {
        if (std::wstring(section) != c.section) {
            section = c.section;
            // The caption takes the id at the start of the coefficient's group of ten: 1831 gives
            // 1830. No coefficient may therefore have an id ending in 0.
            layout.AddCaptionControl(c.controlId - c.controlId % 10, T(L"01") + _bstr_t(L" ") + T(section));
        }
        layout.AddTextControl(c.controlId, c.tag, T(c.label), -1, false);
    }
    return layout.GetXml();
}

void MeasurementSensingMaterialView::ExportDocumentation(FileHandler& report)
{
    if (!OffersPage(m_viewManager.GetSensorIdentityCopy()))
        return;
    // Reads anew and then reports the sensor record, so that edits still pending on the page do
    // not get into the report.
    ReadRecord();
    MeasurementSensingMaterialRecord sensor, edit;
    Snapshot(sensor, edit);
    const _bstr_t tab(L"\t");
    const _bstr_t head = T(L"01") + _bstr_t(L": ");
    report.WriteLine(head + T(L"02") + tab + sensor.texts[kNameField], false);
    for (const Coefficient& c : kCoefficients)
        report.WriteLine(head + T(c.section) + _bstr_t(L" ") + T(c.label) + tab + sensor.texts[c.field] + tab + sensor.texts[c.unitField], false);
    report.WriteLine(L"", false);
}
