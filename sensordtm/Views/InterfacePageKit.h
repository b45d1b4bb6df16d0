// What the interface pages (digital communication, analog and digital
// outputs, interface settings) share: who may edit, the display text of a
// float register, the names of the sensor's measured variables and the
// choices made of them, and the rule that decides whether an analog
// output's trims exist.
#pragma once

#include "ModbusData.h"

#include "platform/com/bstr.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class ModbusHandler;
struct SensorIdentity;

namespace InterfacePageKit {

using Choices = std::vector<std::pair<_bstr_t, _bstr_t>>; // (caption, tag)

// Operator levels "S", "D" and "H" edit the interface pages.
bool IsEditor(const _bstr_t& level);

// A single-precision value as the platform's variant conversion writes it
// (the user's decimal separator, at most 7 significant digits).
_bstr_t FloatText(float value);

// The sensor texts of the measured variables whose bit is set in `mask`
// (bit i: the name at register 2080 + 64 i); names of clear bits keep the
// text they had.
void ReadVariableNames(ModbusHandler& modbus, ULONG mask, std::vector<_bstr_t>& names);

// One choice per measured variable that has a name: the name as caption,
// 2 to the power i as tag.
Choices VariableChoices(const std::vector<_bstr_t>& names);

// The name of the highest variable whose bit is set in the mask text
// (empty when none is or the text is no number).
_bstr_t VariableName(const std::vector<_bstr_t>& names, const _bstr_t& maskText);

// The tags of a list of choices.
std::vector<_bstr_t> Tags(const Choices& choices);

// The analog output's trims at 4 mA and 20 mA exist on the oxygen sensors
// of the new generation from version 4 on and on the VQY sensors; they are
// read, shown filled and edited only at level "H".
bool HasTrims(const SensorIdentity& identity);

// An unsigned decimal number of at most 32 bits; none for any other text.
std::optional<ULONG> UnsignedOf(const _bstr_t& text);

// From the cursor on, each float given goes into its 4 bytes as the value
// of its field (the tag) and each one absent leaves them as they are (a
// block as read keeps what was not edited).
void PutFloats(ModbusData& data, std::initializer_list<std::pair<std::optional<float>, const wchar_t*>> values);

// A block of registers converted from the edits, written after all of them
// converted; the value of the field `tag` (of `tags`, the fields that share
// its bits; none: a value that follows an edit, no field's).
struct Block {
    int reg;
    ModbusData data;
};
Block LongBlock(int reg, ULONG value, const std::vector<const wchar_t*>& tags = {});
Block FloatBlock(int reg, float value, const wchar_t* tag);
// Writes the blocks in order; the first failure ends the write.
void WriteBlocks(ModbusHandler& modbus, const std::vector<Block>& blocks);

} // namespace InterfacePageKit
