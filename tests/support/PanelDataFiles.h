// Panel-data files made by tests, as the printers' data blocks are written:
//
//     main family    ESC "Db" header data CR ... ESC "Se" CR
//     second family  "B,30," pre-transfer command LF ... "B,2662436,Db" letter ","
//                    32 transfer bytes, data, LF ... "D,FACE_END" LF
#pragma once

#include "rasterprocessor/kelvora/KelCommand.h"

#include <cstdint>
#include <random>
#include <string>

namespace tavtest {

/// `n` seeded bytes; with `avoid` set, none equal to it.
inline std::string seededBytes(std::size_t n, uint32_t seed, int avoid = -1)
{
    std::string out(n, '\0');
    std::mt19937 rng(seed);
    for (char& c : out) {
        c = static_cast<char>(rng());
        if (static_cast<unsigned char>(c) == avoid)
            c = static_cast<char>(avoid + 1);
    }
    return out;
}

/// A main-family block: ESC "Db", the header after "Db" (e.g. ";k;2;"), the data, CR.
inline std::string tavBlock(const std::string& header, const std::string& data)
{
    return "\x1B" "Db" + header + data + "\r";
}

inline const std::string tavCardEnd = "\x1BSe\r";

/// A second-family panel block: "B,2662436,Db" letter "," transfer command, data, LF.
inline std::string kelBlock(char letter, const std::string& data)
{
    using tavprn::processor::raw::kelvora::transferData;
    return "B," + std::to_string(data.size() + 36) + ",Db" + std::string(1, letter) + "," +
           std::string(transferData, sizeof transferData - 1) + data + "\n";
}

/// The colour pre-transfer block: "B,30," the 30 command bytes, LF.
inline std::string kelPreTransfer()
{
    using tavprn::processor::raw::kelvora::preTransferColor;
    return "B,30," + std::string(preTransferColor, sizeof preTransferColor - 1) + "\n";
}

inline const std::string kelFaceEnd = "D,FACE_END\n";

} // namespace tavtest
