// The binary command blocks of the second printer family. Every block is
// 0x1C, a kind letter ('P' commands, 'T' status, 'S' sense), a 32-bit
// big-endian field and, for 'P' blocks, that many bytes: ESC, a command
// letter and the arguments ("text."). The fixed blocks are a table; the two
// variable ones (magnetic encoding, no-transfer areas) are built here and
// write only the lowest byte of their length field.
//
// Every block handed out is a new buffer from the processor's allocator
// (release it with `tavprn::alloc::Allocator::dealloc`).
#pragma once

#include <cstdint>

namespace tavprn::processor::raw::kelvora {

// The fixed blocks (each literal's final NUL is not part of the block).
inline constexpr char status[] = "\x1C\x54\x00\x00\x00\x3C";
inline constexpr char requestSense[] = "\x1C\x53\x00\x00\x00\x16";
inline constexpr char startPrint[] = "\x1C\x50\x00\x00\x00\x02\x1B\x3E";
inline constexpr char reset[] = "\x1C\x50\x00\x00\x00\x04\x1B\x40" "1.";
inline constexpr char copiesCount[] = "\x1C\x50\x00\x00\x00\x04\x1B\x4E" "1.";
inline constexpr char flip[] = "\x1C\x50\x00\x00\x00\x02\x1B\x54";
inline constexpr char preTransferColor[] = "\x1C\x50\x00\x00\x00\x18\x1B\x49" "0,0,2048,1300,7987200.";
inline constexpr char preTransferMonochrome[] = "\x1C\x50\x00\x00\x00\x18\x1B\x43" "0,0,2048,1300,2662400.";
inline constexpr char preTransferUv[] = "\x1C\x50\x00\x00\x00\x1A\x1B\x43" "0,0,2048,1300,2662400,1.";
inline constexpr char transferData[] = "\x1C\x50\x00\x28\xA0\x1A\x1B\x4A"
                                       "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
inline constexpr char hologram[] = "\x1C\x50\x00\x00\x00\x02\x1B\x48";
inline constexpr char preTransferSilver[] = "\x1C\x50\x00\x00\x00\x1A\x1B\x43" "0,0,2048,1300,2662400,3.";

class KelCommand {
public:
    KelCommand() = delete;

    enum Tag : uint32_t {
        Status = 0,
        RequestSense = 1,
        StartPrint = 2,
        Reset = 3,
        CopiesCount = 4,
        Flip = 5,
        PreTransferColor = 6,
        PreTransferMonochrome = 7,
        PreTransferUv = 8,
        TransferData = 9,
        Hologram = 10,
        PreTransferSilver = 11,
    };

    struct Command {
        uint32_t tag;
        uint32_t length;
        const char* bytes;
    };
    /// The twelve fixed blocks, in the order of tags 0 to 8, 11, 9, 10.
    static const Command commandsMap[12];

    /// Most data bytes a magnetic-encoding block carries (its length byte must hold 5 + 3 + n).
    static constexpr unsigned kMaxMagData = 247;

    /// The tag's block followed by `extraLength` bytes of `extra` (when given
    /// and positive); the block's own length field is left as it is. An unknown
    /// tag leaves `*out` and `*outLength` untouched; no memory gives null and 0.
    static void getCommand(unsigned char** out, int* outLength, Tag tag, const unsigned char* extra, int extraLength);
    /// 0x1C 'P' 0 0 0 L, ESC 'M', the track type byte, ',', the decimal count
    /// of data bytes, '.', the data: 11 + digits + n bytes. More than 247 data
    /// bytes (or none given with a count) give null and 0.
    static void getMagEncodingCommand(unsigned char** out, int* outLength, const unsigned char* data, unsigned length,
                                      unsigned char type);
    /// The no-transfer-area block of an option text (see NoTransferArea.h);
    /// null and 0 when it holds no valid area.
    static void getNoTransferAreaCommand(unsigned char** out, int* outLength, const char* text);

    /// The fixed block of a tag, null when unknown.
    static const Command* find(Tag tag);
};

} // namespace tavprn::processor::raw::kelvora
