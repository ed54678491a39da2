/*
 * Produces second-family command blocks as new allocator buffers that the caller owns. Fixed
 * blocks are copied from commandsMap after a lookup by tag, optionally with extra bytes appended.
 * The magnetic-encoding and no-transfer-area blocks are assembled from their data.
 */
#include "rasterprocessor/kelvora/KelCommand.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/kelvora/NoTransferArea.h"
#include "rasterprocessor/log/InternalLog.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace tavprn::processor::raw::kelvora {

using tavprn::alloc::Allocator;
using tavprn::log::addr;
using tavprn::log::InternalLog;

// sizeof minus one drops only the literal's final NUL; strlen would stop at the embedded zeros of
// the length fields and of transferData.
#define TAVPRN_KEL_BLOCK(tag, block) {tag, sizeof(block) - 1, block}
const KelCommand::Command KelCommand::commandsMap[12] = {
    TAVPRN_KEL_BLOCK(Status, status),
    TAVPRN_KEL_BLOCK(RequestSense, requestSense),
    TAVPRN_KEL_BLOCK(StartPrint, startPrint),
    TAVPRN_KEL_BLOCK(Reset, reset),
    TAVPRN_KEL_BLOCK(CopiesCount, copiesCount),
    TAVPRN_KEL_BLOCK(Flip, flip),
    TAVPRN_KEL_BLOCK(PreTransferColor, preTransferColor),
    TAVPRN_KEL_BLOCK(PreTransferMonochrome, preTransferMonochrome),
    TAVPRN_KEL_BLOCK(PreTransferUv, preTransferUv),
    TAVPRN_KEL_BLOCK(PreTransferSilver, preTransferSilver),
    TAVPRN_KEL_BLOCK(TransferData, transferData),
    TAVPRN_KEL_BLOCK(Hologram, hologram),
};
#undef TAVPRN_KEL_BLOCK

const KelCommand::Command* KelCommand::find(Tag tag)
{
    // A linear search, because the table's order differs from the tag numbers and a tag cannot
    // index it.
    for (const Command& command : commandsMap)
        if (command.tag == tag)
            return &command;
    return nullptr;
}

void KelCommand::getCommand(unsigned char** out, int* outLength, Tag tag, const unsigned char* extra, int extraLength)
{
    const Command* command = find(tag);
    // Checked before the outputs are cleared, so an unknown tag leaves them as they were.
    if (out == nullptr || outLength == nullptr || command == nullptr)
        return;
    const unsigned extraBytes = extra != nullptr && extraLength > 0 ? static_cast<unsigned>(extraLength) : 0;
    *out = nullptr;
    *outLength = 0;
    // Keeps the total within INT32_MAX so it fits the int length handed back.
    if (extraBytes > static_cast<unsigned>(INT32_MAX) - command->length)
        return;
    unsigned char* block = Allocator::alloc(command->length + extraBytes);
    if (block == nullptr)
        return;
    std::memcpy(block, command->bytes, command->length);
    if (extraBytes != 0)
        std::memcpy(block + command->length, extra, extraBytes);
    *out = block;
    *outLength = static_cast<int>(command->length + extraBytes);
}

void KelCommand::getMagEncodingCommand(unsigned char** out, int* outLength, const unsigned char* data, unsigned length,
                                       unsigned char type)
{
    if (out == nullptr || outLength == nullptr)
        return;
    *out = nullptr;
    *outLength = 0;
    // The 247 cap keeps the count at three digits, so `digits` with its NUL fits, and keeps size -
    // 6 within one byte.
    if (length > kMaxMagData || (data == nullptr && length != 0))
        return;
    char digits[4];
    const int digitCount = std::snprintf(digits, sizeof digits, "%u", length);
    const unsigned size = 11 + static_cast<unsigned>(digitCount) + length;
    unsigned char* block = Allocator::alloc(size);
    if (block == nullptr)
        return;
    // The length byte counts from ESC to the end. For example, 20 data bytes give the digits "20",
    // size 11 + 2 + 20 = 33 and length 27; at 247 bytes the size is 261 and the length 255.
    const unsigned char head[] = {0x1C, 'P', 0, 0, 0, static_cast<unsigned char>(size - 6), 0x1B, 'M', type};
    std::memcpy(block, head, sizeof head);
    unsigned char* at = block + sizeof head;
    *at++ = ',';
    std::memcpy(at, digits, static_cast<std::size_t>(digitCount));
    at += digitCount;
    *at++ = '.';
    // With no data the block still ends in ",0.", twelve bytes in all.
    if (length != 0)
        std::memcpy(at, data, length);
    *out = block;
    *outLength = static_cast<int>(size);
}

void KelCommand::getNoTransferAreaCommand(unsigned char** out, int* outLength, const char* text)
{
    if (out == nullptr || outLength == nullptr)
        return;
    *out = nullptr;
    *outLength = 0;
    auto* areas = new (std::nothrow) NoTransferArea(text);
    InternalLog::print(log::Debug,
                       L"[RAW PROCESSOR MEM] [KelCommand::getNoTransferAreaCommand] [MEM] [ALLOC - NEW NoTransferArea \tPTR: %lx]",
                       addr(areas));
    // The outputs were already cleared, so running out of memory yields null and 0.
    if (areas == nullptr)
        return;
    areas->parse();
    areas->getNoTransferAreaCmd(out, outLength);
    InternalLog::print(log::Debug,
                       L"[RAW PROCESSOR MEM] [KelCommand::getNoTransferAreaCommand] [MEM] [NoTransferArea FREE - \t PTR: %lx]",
                       addr(areas));
    delete areas;
}

} // namespace tavprn::processor::raw::kelvora
