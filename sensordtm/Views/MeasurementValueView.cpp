/*
 * Shows the sensor's measuring channels and writes edited units, values and limits back over
 * Modbus. ReadRecord fills a local record, then stores it as both m_sensorRec (as read) and
 * m_editRec (as edited); a field counts as changed when the texts of the two differ. GetAppLayout
 * builds controls for the channels set in the channel mask, so it depends on an earlier
 * ReadRecord. OnValueChange puts an edit into m_editRec, and UpdateViewData sends the page its
 * data. WriteRecord turns the changed fields into register blocks and sends them only when all of
 * them converted. IsEnabled decides for display, edit and write alike which fields are open.
 */
#include "MeasurementValueView.h"

#include "CallerRefusal.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "DataLogger.h"
#include "EditRule.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "IDeviceCorePageServices.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "RegisterShadow.h"
#include "StrictConversions.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/com/variant.h"
#include "platform/kernel/clock.h"
#include "platform/ui/winuser.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Channels 0 to 5 have register blocks 64 apart, channels 6 to 31 have blocks 32 apart. The two
// address formulas join without a gap: for channel 6, 2080 + 64 * 6 and 2272 + 32 * 6 both give
// 2464.
constexpr int kPrimaryChannels = 6;
// One channel for each bit of the 32-bit channel mask, so Present never shifts by more than 31.
constexpr int kChannels = 32;
// A written value takes the sensor this long to settle before the next
// write may reach it.
constexpr DWORD kValueSettleMs = 3000;

using Field = MeasurementValueView::Field;

// Label texts share one key prefix: T(L"03") looks up "MeasurementValueViewGetAppLayout03", and
// Tooltip the same key with "Tooltip" at its end.
_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"MeasurementValueViewGetAppLayout") + _bstr_t(number)); }
_bstr_t Tooltip(const wchar_t* number)
{
    return TranslateText(_bstr_t(L"MeasurementValueViewGetAppLayout") + _bstr_t(number) + _bstr_t(L"Tooltip"));
}

bool Present(ULONG mask, int channel) { return (mask >> channel) & 1u; }

// The part of a control's tag that names the field. The default case returns an empty suffix, so a
// new field with a control needs its own case here, or its tag would be just "channel" and the
// number.
const wchar_t* Suffix(Field field)
{
    switch (field) {
    case Field::kUnit:
        return L"Unit";
    case Field::kValue:
        return L"Value";
    case Field::kStatus:
        return L"Status";
    case Field::kStdDev:
        return L"StdDev";
    case Field::kMin:
        return L"Min";
    case Field::kMax:
        return L"Max";
    default:
        return L"";
    }
}

// The label number of a field's control.
const wchar_t* LabelNumber(Field field)
{
    switch (field) {
    case Field::kUnit:
        return L"02";
    case Field::kValue:
        return L"03";
    case Field::kStatus:
        return L"04";
    case Field::kMin:
        return L"05";
    case Field::kMax:
        return L"06";
    case Field::kStdDev:
        return L"07";
    default:
        return L"";
    }
}

// Ties a control in the layout to its data and its edits, so all three have to build the tag here.
// The number in the tag starts at 1: channel index 0 with kValue gives "channel1Value".
_bstr_t Tag(int channel, Field field) { return _bstr_t((L"channel" + std::to_wstring(channel + 1) + Suffix(field)).c_str()); }

bool IsYvkOrVqy(const SensorIdentity& identity) { return identity.typeCode == L"YVK" || identity.typeCode == L"VQY"; }

// Channel 9 of these types carries 32-bit words instead of floats.
bool HasHexWords(const SensorIdentity& identity, int channel)
{
    // The index counts from 0, so this is the channel whose tags start with "channel10".
    // ReadRecord and WriteRecord must agree on this test: the words are shown as hex and have to
    // be converted back from hex.
    return channel == 9 && (identity.typeCode == L"JKV" || identity.typeCode == L"XUJ" || identity.typeCode == L"QJT");
}

// Secondary channels of the classic oxygen sensor have no limits.
bool HasShortBlock(const SensorIdentity& identity) { return identity.typeCode == L"YVK" && identity.generation != L"H"; }

bool ShowsStdDev(const SensorIdentity& identity) { return identity.operatorLevel == L"D" || identity.operatorLevel == L"H"; }

LONG Decimals(const SensorIdentity& identity, int channel)
{
    // Level H gets -1 in place of a number of places. For the other levels only channel 0 of XUJ
    // has three decimals.
    if (identity.operatorLevel == L"H")
        return -1;
    return channel == 0 && identity.typeCode == L"XUJ" ? 3 : 2;
}

_bstr_t LocaleText(float value) { return FormatSingle(value); }

_bstr_t NoneAsEmpty(const _bstr_t& unit) { return unit == L"none" ? _bstr_t(L"") : unit; }

using StrictConversions::ToHexWord;
using StrictConversions::ToUnsigned;
float ToFloat(const _bstr_t& text) { return StrictConversions::ToFiniteFloat(text); }

// One register block of a write, ready before the first write goes out.
struct Block {
    // The first register the block is written to. A channel can have several blocks with the same
    // start, for instance one for its unit and one for its value.
    int reg;
    ModbusData data;
    // True for a written value: WriteRecord then waits kValueSettleMs before it goes on.
    bool settle;
};

// A field whose edited text cannot be written.
struct Refused {
    int channel;
    Field field;
};

} // namespace

MeasurementValueView::MeasurementValueView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

MeasurementValueView::~MeasurementValueView() = default;

// Copies both records and the unit masks under one lock, so they come from the same read. Callers
// work on the copy and need not hold the lock during notifications or Modbus traffic.
MeasurementValueView::Snapshot MeasurementValueView::TakeSnapshot()
{
    CAutoLock lock(m_recordLock);
    return Snapshot{m_sensorRec, m_editRec, m_unitMask};
}

// The single rule for what may be edited. UpdateViewData, OnValueChange, TellLevelThatOpens and
// WriteRecord all ask here, so a change opens or closes a field in all of them at once.
bool MeasurementValueView::IsEnabled(const SensorIdentity& identity, int channel, Field field) const
{
    const _bstr_t& level = identity.operatorLevel;
    const bool editor = level == L"S" || level == L"D" || level == L"H";
    // Has to come before the test for primary channels, because limits are editable on secondary
    // channels too. YVK and VQY never get them. That also keeps WriteRecord from patching limits
    // into a short block, which ends at byte 12, just where the lower limit would start.
    if (field == Field::kMin || field == Field::kMax)
        return !IsYvkOrVqy(identity) && level == L"H";
    if (channel >= kPrimaryChannels)
        return false;
    if (field == Field::kUnit)
        return editor;
    // The only measured value that can be written: channel index 5 of YVK and VQY, with the tag
    // "channel6Value".
    if (field == Field::kValue)
        return IsYvkOrVqy(identity) && channel == 5 && editor;
    return false;
}

void MeasurementValueView::Progress(const wchar_t* text)
{
    // Silent while the documentation flag is set, as ReadRecord also runs for ExportDocumentation.
    if (!m_viewManager.GetDocumentationFlag())
        Notify(50, text);
}

void MeasurementValueView::Progress(int position) { Progress(std::to_wstring(position).c_str()); }

bool MeasurementValueView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    std::array<ULONG, 32> unitMask;
    {
        // Starts from the masks of the previous read, so a channel this read does not reach keeps
        // its old mask.
        CAutoLock lock(m_recordLock);
        unitMask = m_unitMask;
    }
    // The record is built locally and stored at the end, so the lock is not held during the many
    // register reads.
    MeasurementValueRecord read;
    auto& rows = read.lists;
    ModbusHelper helper;
    CBaseException failure;

    Progress(L"true");
    Progress(0);
    try {
        read.channelMask = static_cast<ULONG>(m_modbus.ReadRegisters(2048, 2).GetLong());
        const ULONG mask = read.channelMask;
        // The first pass reads names and unit masks, the second the values. Progress runs from 1
        // to 32 in the first and from 51 to 82 in the second, and it also moves for channels that
        // are absent.
        for (int i = 0; i < kPrimaryChannels; ++i) {
            Progress(i + 1);
            if (!Present(mask, i))
                continue;
            rows[Field::kName][i] = helper.GetSensorText(m_modbus.ReadRegisters(2080 + 64 * i, 8).GetString(16));
            unitMask[i] = static_cast<ULONG>(m_modbus.ReadRegisters(2088 + 64 * i, 2).GetLong());
            // Each bit of the mask is one unit, and the unit's code is the bit's value: bit 4
            // gives the code text "16". The unit in the record is made with the same from_uint, so
            // the two texts can be compared.
            for (int b = 0; b < 32; ++b)
                if ((unitMask[i] >> b) & 1u)
                    m_unitChoices[i][b] = {m_modbus.GetUnitText(1ul << b), CConversions::from_uint(1u << b)};
        }
        for (int i = kPrimaryChannels; i < kChannels; ++i) {
            Progress(i + 1);
            if (Present(mask, i))
                rows[Field::kName][i] = helper.GetSensorText(m_modbus.ReadRegisters(2272 + 32 * i, 8).GetString(16));
        }
        for (int i = 0; i < kPrimaryChannels; ++i) {
            Progress(i + 51);
            if (!Present(mask, i))
                continue;
            // The getters below take the words in register order, so their order is the layout of
            // the block: unit, value, status, lower limit, upper limit, two registers each. The
            // shadow keeps the raw words, which WriteRecord needs for a limit nobody edited.
            ModbusData data = m_shadow.Read(m_modbus, 2090 + 64 * i, 10);
            const ULONG unit = static_cast<ULONG>(data.GetLong());
            rows[Field::kUnit][i] = CConversions::from_uint(unit);
            rows[Field::kUnitText][i] = m_modbus.GetUnitText(unit);
            const LONG decimals = Decimals(identity, i);
            rows[Field::kValue][i] = FormatDouble(data.GetFloat(), decimals);
            rows[Field::kStatus][i] = helper.GetSensorStateText(static_cast<ULONG>(data.GetLong()));
            rows[Field::kMin][i] = FormatDouble(data.GetFloat(), decimals);
            rows[Field::kMax][i] = FormatDouble(data.GetFloat(), decimals);
        }
        for (int i = kPrimaryChannels; i < kChannels; ++i) {
            Progress(i + 51);
            if (!Present(mask, i))
                continue;
            const bool shortBlock = HasShortBlock(identity);
            // The long block holds unit, value, standard deviation, lower and upper limit. The
            // short one ends after the standard deviation, so 6 registers are enough and the limit
            // texts are not filled.
            ModbusData data = m_shadow.Read(m_modbus, 2280 + 32 * i, shortBlock ? 6 : 10);
            const ULONG unit = static_cast<ULONG>(data.GetLong());
            rows[Field::kUnit][i] = CConversions::from_uint(unit);
            rows[Field::kUnitText][i] = NoneAsEmpty(m_modbus.GetUnitText(unit));
            const LONG decimals = Decimals(identity, i);
            if (shortBlock) {
                rows[Field::kValue][i] = FormatDouble(data.GetFloat(), decimals);
                rows[Field::kStdDev][i] = FormatDouble(data.GetFloat(), decimals);
            } else if (HasHexWords(identity, i)) {
                // The order of this list is the order of the words in the block and must not
                // change.
                for (Field field : {Field::kValue, Field::kStdDev, Field::kMin, Field::kMax})
                    rows[field][i] = FormatHex(static_cast<ULONG>(data.GetLong()));
            } else {
                rows[Field::kValue][i] = FormatDouble(data.GetFloat(), decimals);
                rows[Field::kStdDev][i] = FormatDouble(data.GetFloat(), decimals);
                // Limits of secondary channels skip Decimals, so they are not cut to two places
                // like the value.
                rows[Field::kMin][i] = LocaleText(data.GetFloat());
                rows[Field::kMax][i] = LocaleText(data.GetFloat());
            }
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        CAutoLock lock(m_recordLock);
        // Another set of channels needs other controls.
        if (read.channelMask != m_editRec.channelMask)
            m_viewManager.SetLayoutFlag(true);
        // Both records take the values just read: edits not yet written are dropped, and no field
        // counts as changed any more.
        m_sensorRec = read;
        m_editRec = read;
        m_unitMask = unitMask;
    }
    // Runs after success as well; failure is then still as constructed.
    return EndRead(failure);
}

bool MeasurementValueView::WriteRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = TakeSnapshot();
    const auto& edit = s.edit.lists;
    const auto& sensor = s.sensor.lists;
    const ULONG mask = s.sensor.channelMask;
    // Compares texts, not numbers: typing "2.50" over "2.5" counts as a change, typing the same
    // text again does not. A field that IsEnabled closes never counts as changed.
    auto changed = [&](int i, Field field) { return IsEnabled(identity, i, field) && edit[field][i] != sensor[field][i]; };

    // Every edited text is converted before the first register is written:
    // a half-applied set of edits would leave the sensor in a state nobody
    // asked for.
    std::vector<Block> blocks;
    std::vector<Refused> refused;
    // Runs one conversion and notes the field if it throws. The empty value returned then only
    // lets the remaining fields be checked; it never reaches the sensor, because a non-empty
    // refused list ends WriteRecord before the first write.
    auto convert = [&](int channel, Field field, auto&& conversion) {
        try {
            return conversion(edit[field][channel]);
        } catch (...) {
            refused.push_back({channel, field});
        }
        return decltype(conversion(edit[field][channel])){};
    };
    // A limit write: the leading words the sensor expects with it, then
    // each limit as edited or, when unchanged, as read, so a limit nobody
    // touched is not rounded through its display text.
    auto limitsBlock = [&](int reg, int channel, bool hex, const std::function<void(ModbusData&)>& lead) {
        // Without the words of an earlier read there is nothing to fill an untouched limit with,
        // so the edit is refused rather than sent with a made-up limit.
        if (!m_shadow.Has(reg)) {
            refused.push_back({channel, Field::kMax});
            return;
        }
        // The lead writes three values of four bytes from offset 0, which takes it up to byte 12.
        // The lower limit follows at 12 and the upper at 16, as ReadRecord found them. A lead of
        // another length would no longer match these offsets.
        blocks.push_back({reg, m_shadow.Patched(reg, 0, [&](ModbusData& data) {
                              lead(data);
                              for (const auto& [field, offset] : {std::pair{Field::kMin, 12}, std::pair{Field::kMax, 16}}) {
                                  if (!changed(channel, field))
                                      continue;
                                  // The cursor is set for each limit, because a skipped one does
                                  // not move it: if only the upper limit changed, the data must
                                  // still go to byte 16.
                                  data.SetCursor(offset);
                                  data.Owner(Tag(channel, field));
                                  if (hex)
                                      data.PutLong(static_cast<LONG>(convert(channel, field, ToHexWord)));
                                  else
                                      data.PutFloat(convert(channel, field, ToFloat));
                              }
                          }),
                          false});
    };
    bool unitChanged = false;
    for (int i = 0; i < kPrimaryChannels; ++i) {
        if (!Present(mask, i))
            continue;
        const bool unit = changed(i, Field::kUnit), value = changed(i, Field::kValue);
        const bool limits = changed(i, Field::kMin) || changed(i, Field::kMax);
        if (!unit && !value && !limits)
            continue;
        // Needed even if the unit was not edited, since value and limit blocks start with the
        // unit. For an unedited unit this is the code as read.
        const ULONG u = convert(i, Field::kUnit, ToUnsigned);
        // Only a unit the sensor offers for the channel.
        if (unit && refused.empty() && (u == 0 || (u & (u - 1)) != 0 || (u & s.unitMask[i]) != u))
            refused.push_back({i, Field::kUnit});
        // For channel index 2 this is 2090 + 128 = 2218, the same start ReadRecord uses and the
        // key under which the shadow holds the block.
        const int reg = 2090 + 64 * i;
        // Unit, value and limits are queued in this order and sent in it, so a new unit reaches
        // the sensor before the numbers entered along with it.
        if (unit) {
            unitChanged = true;
            ModbusData data;
            data.Owner(Tag(i, Field::kUnit));
            data.PutLong(static_cast<LONG>(u));
            blocks.push_back({reg, data, false});
        }
        if (value) {
            // The measured value moves on with what the sensor measures.
            ModbusData data;
            data.PutLong(static_cast<LONG>(u));
            data.Owner(Tag(i, Field::kValue), false);
            data.PutFloat(convert(i, Field::kValue, ToFloat));
            blocks.push_back({reg, data, true});
        }
        if (limits)
            limitsBlock(reg, i, false, [&](ModbusData& data) {
                data.PutLong(static_cast<LONG>(u));
                data.PutFloat(0.0f);
                data.PutLong(0);
            });
    }
    for (int i = kPrimaryChannels; i < kChannels; ++i) {
        if (!Present(mask, i) || !(changed(i, Field::kMin) || changed(i, Field::kMax)))
            continue;
        // On these channels the limits are shown as hex words, so the edited text goes back
        // through ToHexWord and not through ToFloat.
        const bool hex = HasHexWords(identity, i);
        const ULONG unit = convert(i, Field::kUnit, ToUnsigned);
        limitsBlock(2280 + 32 * i, i, hex, [&](ModbusData& data) {
            data.PutLong(static_cast<LONG>(unit));
            data.PutLong(0);
            data.PutLong(0);
        });
    }

    if (!refused.empty()) {
        // Only the first refusal is reported. Channels are checked in ascending order, and within
        // a channel the unit comes first, then the value, then the lower and the upper limit.
        const Refused& first = refused.front();
        std::wstring text = static_cast<const wchar_t*>(TranslateText(L"MeasurementValueViewWriteRecord03"));
        text += L": " + std::wstring(static_cast<const wchar_t*>(s.sensor.lists[Field::kName][first.channel] + _bstr_t(L" ") +
                                                                 T(LabelNumber(first.field))));
        // An empty _bstr_t can convert to a null pointer, which std::wstring must not be given, so
        // an entry of length zero is replaced by an empty literal.
        text += L" \"" + std::wstring(edit[first.field][first.channel].length() ? static_cast<const wchar_t*>(edit[first.field][first.channel]) : L"") + L"\"";
        // A unit is known to be offered only here, from the channel's unit
        // mask: the refusal names the ones it offers.
        if (first.field == Field::kUnit) {
            std::wstring offered;
            for (int b = 0; b < 32; ++b)
                if ((s.unitMask[first.channel] >> b) & 1u) {
                    const auto& [caption, code] = m_unitChoices[first.channel][b];
                    offered += (offered.empty() ? L"" : L", ") + code.str() + L" (" + caption.str() + L")";
                }
            if (!offered.empty())
                text += L" (" + TranslateText(L"MeasurementValueViewWriteRecord04").str() + L" " + offered + L")";
        }
        ReportRefusal(_bstr_t(text.c_str()));
        return false;
    }

    CBaseException failure;
    try {
        // Asked before the first block goes out, so a "no" leaves the sensor as it was. Without a
        // unit change or a running recording there is no question.
        if (unitChanged && GetCore()->GetDataLogger().GetTraceSettings().state == DataLogger::kRecordTrace) {
            // The trace file's header names the units: the user decides
            // whether it changes under a running recording.
            IDeviceCorePageServices& services = PageServicesOf(GetCore());
            const LONG answer = services.AskUser(IDeviceCore::kMessageInformation, TranslateText(L"MeasurementValueViewWriteRecord01"),
                                                 TranslateText(L"MeasurementValueViewWriteRecord02"), IDeviceCorePageServices::kButtonsYesNo,
                                                 IDeviceCorePageServices::kDefaultNo);
            if (answer != IDeviceCorePageServices::kAnswerYes)
                return false;
            services.RequestTraceHeader();
        }
        // A write that throws ends the loop: the blocks after it are not sent, and the failure
        // goes to ProcessModbusError.
        for (const Block& block : blocks) {
            m_modbus.WriteRegisters(block.reg, block.data);
            if (block.settle)
                Sleep(kValueSettleMs);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

bool MeasurementValueView::UpdateViewData()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = TakeSnapshot();
    const auto& edit = s.edit.lists;
    const auto& sensor = s.sensor.lists;
    CViewData viewData;
    bool pageModified = false;
    auto add = [&](int i, Field field, bool withUnit, bool canModify) {
        // Status, standard deviation and secondary values pass canModify as false, so they never
        // mark the page as modified.
        const bool modified = canModify && edit[field][i] != sensor[field][i];
        pageModified = pageModified || modified;
        // The unit text beside a number is the one from the last read. An edit changes only the
        // unit code, so a newly chosen unit shows there after the next ReadRecord.
        viewData.AddControlData(Tag(i, field), edit[field][i], withUnit ? edit[Field::kUnitText][i] : _bstr_t(L""),
                                IsEnabled(identity, i, field), modified);
        viewData.SetTooltip(Tooltip(LabelNumber(field)));
    };
    for (int i = 0; i < kChannels; ++i) {
        if (!Present(s.sensor.channelMask, i))
            continue;
        if (i < kPrimaryChannels) {
            add(i, Field::kUnit, false, true);
            add(i, Field::kValue, true, true);
            add(i, Field::kStatus, false, false);
        } else {
            add(i, Field::kValue, true, false);
            add(i, Field::kStdDev, true, false);
        }
        add(i, Field::kMin, true, true);
        add(i, Field::kMax, true, true);
    }
    Notify(14, viewData.GetXml());
    Notify(30, pageModified ? L"true" : L"false");
    return true;
}

bool MeasurementValueView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked on every call, before the edit is judged, so a Return pressed with a refused edit
    // still moves the focus to Apply.
    const bool enter = ReturnPressedSinceLastLook();
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    bool stored = false;
    bool unit = false;
    {
        CAutoLock lock(m_recordLock);
        for (int i = 0; i < kChannels && !stored; ++i) {
            if (!Present(m_sensorRec.channelMask, i))
                continue;
            for (Field field : {Field::kUnit, Field::kValue, Field::kMin, Field::kMax}) {
                // A control the page shows disabled takes no edits either.
                if (tag == Tag(i, field) && IsEnabled(identity, i, field)) {
                    m_editRec.lists[field][i] = value;
                    stored = true;
                    unit = field == Field::kUnit;
                    break;
                }
            }
        }
    }
    // Outside the lock, as UpdateViewData takes its own snapshot and notifies the frame.
    if (stored)
        UpdateViewData();
    else
        TellLevelThatOpens(tag, value);
    // Choosing a unit completes the edit, so it moves the focus without Return; the text fields
    // wait for the key.
    if (unit || enter)
        FocusApply();
    return stored;
}

void MeasurementValueView::TellLevelThatOpens(const _bstr_t& tag, const _bstr_t& value)
{
    const Snapshot s = TakeSnapshot();
    for (int i = 0; i < kChannels; ++i) {
        if (!Present(s.sensor.channelMask, i))
            continue;
        // The same four fields OnValueChange accepts. A tag of any other field, such as the
        // status, matches nothing here and the caller is told nothing.
        for (Field field : {Field::kUnit, Field::kValue, Field::kMin, Field::kMax}) {
            if (tag != Tag(i, field))
                continue;
            // The page itself shows nothing of a refused edit; the caller
            // hears which level opens the field.
            if (const wchar_t* level = LevelThatOpens([&] { return IsEnabled(m_viewManager.GetSensorIdentityCopy(), i, field); })) {
                EditRule rule;
                rule.AddField(tag, false, s.sensor.lists[Field::kName][i] + _bstr_t(L" ") + T(LabelNumber(field)));
                TellCaller(rule.LevelRefusalText(tag, value, level));
            }
            return;
        }
    }
}

_bstr_t MeasurementValueView::GetAppLayout()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = TakeSnapshot();
    const auto& names = s.sensor.lists[Field::kName];
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    for (int i = 0; i < kChannels; ++i) {
        if (!Present(s.sensor.channelMask, i))
            continue;
        // Ten ids for each channel, of which offsets 0 to 5 are used, so channels cannot collide:
        // channel 0 starts at 1110, channel 31 at 1420.
        const ULONG id = 1110 + 10 * static_cast<ULONG>(i);
        const _bstr_t name = names[i];
        auto label = [&](Field field) { return name + _bstr_t(L" ") + T(LabelNumber(field)); };
        layout.AddCaptionControl(id, T(L"01") + _bstr_t(L": ") + name);
        if (i < kPrimaryChannels) {
            layout.AddComboBoxControl(id + 1, Tag(i, Field::kUnit), label(Field::kUnit), false);
            for (int b = 0; b < 32; ++b)
                if ((s.unitMask[i] >> b) & 1u)
                    layout.AddChoice(m_unitChoices[i][b].first, m_unitChoices[i][b].second);
            layout.AddTextControl(id + 2, Tag(i, Field::kValue), label(Field::kValue), -1, false);
            layout.AddTextControl(id + 3, Tag(i, Field::kStatus), T(L"04"), -1, false);
            layout.AddTextControl(id + 4, Tag(i, Field::kMin), label(Field::kMin), -1, false);
            layout.AddTextControl(id + 5, Tag(i, Field::kMax), label(Field::kMax), -1, false);
        } else {
            layout.AddTextControl(id + 2, Tag(i, Field::kValue), label(Field::kValue), -1, false);
            if (ShowsStdDev(identity))
                layout.AddTextControl(id + 3, Tag(i, Field::kStdDev), label(Field::kStdDev), -1, false);
            // Limit controls are left out where the block read from the sensor has no limits.
            if (!HasShortBlock(identity)) {
                layout.AddTextControl(id + 4, Tag(i, Field::kMin), label(Field::kMin), -1, false);
                layout.AddTextControl(id + 5, Tag(i, Field::kMax), label(Field::kMax), -1, false);
            }
        }
    }
    return layout.GetXml();
}

void MeasurementValueView::ExportDocumentation(FileHandler& report)
{
    // Reads the sensor first, so the report shows its present values and not pending edits. The
    // read also replaces m_editRec.
    ReadRecord();
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = TakeSnapshot();
    const auto& rows = s.sensor.lists;
    const _bstr_t tab(L"\t");
    auto line = [&](int i, Field field, bool withUnit) {
        _bstr_t text = T(L"01") + _bstr_t(L": ") + rows[Field::kName][i] + _bstr_t(L" ") + T(LabelNumber(field)) + tab + rows[field][i];
        if (withUnit)
            text += tab + rows[Field::kUnitText][i];
        report.WriteLine(text, false);
    };
    for (int i = 0; i < kPrimaryChannels; ++i) {
        if (!Present(s.sensor.channelMask, i))
            continue;
        line(i, Field::kValue, true);
        line(i, Field::kMin, true);
        line(i, Field::kMax, true);
        report.WriteLine(T(L"01") + _bstr_t(L": ") + T(L"04") + tab + rows[Field::kStatus][i], false);
    }
    for (int i = kPrimaryChannels; i < kChannels; ++i) {
        if (!Present(s.sensor.channelMask, i))
            continue;
        line(i, Field::kValue, true);
        if (ShowsStdDev(identity))
            line(i, Field::kStdDev, true);
        // YVK and VQY get no limit lines for their secondary channels, though the limits of the
        // primary channels above are written for every type.
        if (!IsYvkOrVqy(identity)) {
            line(i, Field::kMin, true);
            line(i, Field::kMax, true);
        }
    }
    report.WriteLine(L"", false);
}
