/*
 * Turns register contents into texts and choices for the interface pages, and edited values back
 * into register blocks. A page reads the variable names, offers them as choices whose tags are bit
 * masks, and later has converted edits packed into blocks that WriteBlocks sends. Nothing is kept
 * between calls; the caller owns names, data and blocks.
 */
#include "InterfacePageKit.h"

#include "Conversions.h"
#include "ModbusHandler.h"
#include "ModbusHelper.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "ValueTextConversions.h"

#include "platform/com/variant.h"

namespace InterfacePageKit {

namespace {
constexpr int kVariables = 6;
constexpr int kFirstNameRegister = 2080;
} // namespace

bool IsEditor(const _bstr_t& level) { return level == L"S" || level == L"D" || level == L"H"; }

_bstr_t FloatText(float value) { return FormatSingle(value); }

// Each set bit costs one request: mask 5 reads the names at 2080 and 2208. The list always ends up
// with six entries, so an index is also the bit number.
void ReadVariableNames(ModbusHandler& modbus, ULONG mask, std::vector<_bstr_t>& names)
{
    names.resize(kVariables);
    ModbusHelper helper;
    for (int i = 0; i < kVariables; ++i)
        if ((mask >> i) & 1u)
            names[static_cast<std::size_t>(i)] = helper.GetSensorText(modbus.ReadRegisters(kFirstNameRegister + 64 * i, 8).GetString(16));
}

// A variable without a name is skipped but keeps its bit: if only the second has a name, its tag
// is 2.
Choices VariableChoices(const std::vector<_bstr_t>& names)
{
    Choices choices;
    for (std::size_t i = 0; i < names.size() && i < kVariables; ++i)
        if (names[i].length())
            choices.emplace_back(names[i], CConversions::from_uint(1u << i));
    return choices;
}

// Searches from the top bit down, so mask 6 gives the name at index 2.
_bstr_t VariableName(const std::vector<_bstr_t>& names, const _bstr_t& maskText)
{
    const ULONG mask = UnsignedOf(maskText).value_or(0);
    for (int i = kVariables - 1; i >= 0; --i)
        if ((mask >> i) & 1u)
            return static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : _bstr_t(L"");
    return L"";
}

std::vector<_bstr_t> Tags(const Choices& choices)
{
    std::vector<_bstr_t> tags;
    for (const auto& choice : choices)
        tags.push_back(choice.second);
    return tags;
}

bool HasTrims(const SensorIdentity& identity)
{
    return (identity.typeCode == L"YVK" && identity.generation == L"H" && identity.identificationNumber > 3) || identity.typeCode == L"VQY";
}

std::optional<ULONG> UnsignedOf(const _bstr_t& text)
{
    try {
        return StrictConversions::ToUnsigned(text);
    } catch (...) {
        return std::nullopt;
    }
}

void PutFloats(ModbusData& data, std::initializer_list<std::pair<std::optional<float>, const wchar_t*>> values)
{
    for (const auto& [value, tag] : values) {
        if (value) {
            data.Owner(tag);
            data.PutFloat(*value);
        } else {
            // An absent value still moves the cursor by one float, or the next one would land in
            // its place.
            data.SetCursor(data.GetCursor() + 4);
        }
    }
}

Block LongBlock(int reg, ULONG value, const std::vector<const wchar_t*>& tags)
{
    ModbusData data;
    // Owners are named before the value is put, as in the other blocks.
    for (const wchar_t* tag : tags)
        data.Owner(tag);
    data.PutLong(static_cast<LONG>(value));
    return {reg, data};
}

Block FloatBlock(int reg, float value, const wchar_t* tag)
{
    ModbusData data;
    data.Owner(tag);
    data.PutFloat(value);
    return {reg, data};
}

void WriteBlocks(ModbusHandler& modbus, const std::vector<Block>& blocks)
{
    for (const auto& block : blocks)
        modbus.WriteRegisters(block.reg, block.data);
}

} // namespace InterfacePageKit
