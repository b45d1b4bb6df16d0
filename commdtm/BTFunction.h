// Command set of the Bluetooth sensors behind the Bluetooth adapter: login,
// the firmware-update register and the complete firmware update, whose image
// travels in blocks of 72 bytes by the sensor's own exchange, closed by a
// block with the CRC-32 of the whole image.
#pragma once

#include "CommandSet.h"

#include <vector>

class BTFunction : public CommandSet {
public:
    using CommandSet::CommandSet;

    CommandResult SendOperatorLevel(BYTE busAddress, const _bstr_t& level, const _bstr_t& password);
    // The second of the two values in the update register: the part of a
    // firmware file that fits the sensor.
    CommandResult GetUpdateSection(BYTE busAddress, DWORD& section);
    // The update command: the guard of the settings, then 0.
    CommandResult EnterUpdateMode(BYTE busAddress);
    // The image in blocks, then the closing block (progress 5 to 89).
    CommandResult SendProtocol72(const CBinaryData& image);
    // One reply of the sensor: the data of one whole adapter frame, unescaped.
    CommandResult ResponseProtocol72(CBinaryData& data, DWORD timeout);
    CommandResult MakeFwUpdate(BYTE busAddress, const _bstr_t& path, const _bstr_t& level, const _bstr_t& password);

    // 0x71, index, 72 bytes of the image from 72 x number.
    static std::vector<BYTE> DataBlock(const CBinaryData& image, DWORD number);
    // 0x71, index, 34 times C0 DE, the CRC-32/MPEG-2 of the image (most
    // significant byte first).
    static std::vector<BYTE> ClosingBlock(const CBinaryData& image, BYTE index);
    // The closing block's index: the last data block's plus one, 1 after
    // 0xFF and without data blocks.
    static BYTE ClosingIndex(DWORD blocks);

    static constexpr BYTE BlockCommand = 0x71;
    // The first byte of the sensor's answer to a block.
    static constexpr BYTE BlockReply = 0xF1;
    static constexpr DWORD BlockSize = 72;
    static constexpr DWORD ReplyTimeout = 2500;
    static constexpr DWORD UpdateModeCommand = 0;

    // What a reply's data say of a block: Unreadable, a block's answer with
    // an answer byte the sensor does not give (damaged on the way).
    enum class Reply { Accepted, Again, Unknown, Cancelled, Error1, Error2, Unreadable };
    static Reply Classify(const CBinaryData& data);
    // Whether a reply's data answer the block of that index (an error
    // answer names no block and answers any).
    static bool AnswersBlock(const CBinaryData& data, BYTE index);

private:
    // Up to eight tries of one block. `closing`: a cancel or error ends with
    // its own code, without the general one.
    CommandResult SendBlock(const std::vector<BYTE>& block, bool closing);
    // The answer to the block of that index within the reply time-out: an
    // answer to another block is passed over.
    CommandResult ReadBlockAnswer(BYTE index, CBinaryData& data);
};
