// The frame of every fuzz target. A target is one file in fuzz/targets/
// that writes
//
//     TAVREL_FUZZ_TARGET(data, size)
//     {
//         ... feed the bytes to a parser, then FUZZ_CHECK what its callers rely on ...
//     }
//
// Built with clang's libFuzzer (TAVREL_FUZZ=ON) the body is the fuzzer's
// entry point, and a failed check aborts, so libFuzzer keeps the input as a
// crash. Built into the corpus replay test (the normal suite), every file of
// fuzz/corpus/<target>/ goes through the same body, and a failed check is a
// test failure naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tavfuzz {

using Target = void (*)(const uint8_t* data, std::size_t size);

/// A broken invariant, as the corpus replay sees it.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Reports a broken invariant: aborts under libFuzzer, throws Failure in the replay.
[[noreturn]] void fail(const char* file, int line, const std::string& what);

/// The replay's table of targets by name (the name of the target's file).
bool registerTarget(const char* name, Target target);
const std::map<std::string, Target>& targets();

/// A printable form of a value for a failure message: texts quoted with
/// their control and high bytes escaped, enumerations as their number.
template <typename T> std::string show(const T& value)
{
    std::ostringstream out;
    if constexpr (std::is_convertible_v<const T&, std::string>) {
        const std::string text(value);
        out << '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
                static const char hex[] = "0123456789ABCDEF";
                out << "\\x" << hex[byte >> 4] << hex[byte & 15];
            } else {
                out << c;
            }
        }
        out << '"';
    } else if constexpr (std::is_enum_v<T>) {
        out << static_cast<long long>(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out << (value ? "true" : "false");
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
        out << static_cast<int>(value);
    } else {
        out << value;
    }
    return out.str();
}

/// The input cut into pieces at each "\n%%\n" (the separator a target's
/// seeds and dictionary use to hand several replies in one input). A piece
/// past the last one is empty.
class Pieces {
public:
    static constexpr char kSeparator[] = "\n%%\n";

    Pieces(const uint8_t* data, std::size_t size);
    const std::string& operator[](std::size_t index) const;
    std::size_t size() const { return _pieces.size(); }

private:
    std::vector<std::string> _pieces;
    std::string _empty;
};

} // namespace tavfuzz

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::tavfuzz::fail(__FILE__, __LINE__, #condition);                                                           \
    } while (0)

#define FUZZ_CHECK_EQ(actual, expected)                                                                                \
    do {                                                                                                               \
        const auto fuzzActual_ = (actual);                                                                            \
        const auto fuzzExpected_ = (expected);                                                                        \
        if (!(fuzzActual_ == fuzzExpected_))                                                                           \
            ::tavfuzz::fail(__FILE__, __LINE__,                                                                        \
                            std::string(#actual " == " #expected ": ") + ::tavfuzz::show(fuzzActual_) + " != " +       \
                                ::tavfuzz::show(fuzzExpected_));                                                       \
    } while (0)

#ifdef TAVREL_FUZZ_LIBFUZZER
#define TAVREL_FUZZ_ENTRY_                                                                                             \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)                                       \
    {                                                                                                                  \
        tavfuzzTarget(data, size);                                                                                     \
        return 0;                                                                                                      \
    }
#else
#define TAVREL_FUZZ_ENTRY_                                                                                             \
    [[maybe_unused]] static const bool tavfuzzRegistered = ::tavfuzz::registerTarget(TAVREL_FUZZ_NAME, &tavfuzzTarget);
#endif

#define TAVREL_FUZZ_TARGET(data, size)                                                                                 \
    static void tavfuzzTarget(const uint8_t* data, std::size_t size);                                                  \
    TAVREL_FUZZ_ENTRY_                                                                                                 \
    static void tavfuzzTarget(const uint8_t* data, std::size_t size)
