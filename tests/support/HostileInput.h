// Deterministic hostile inputs for the parsers of what printers, services,
// files and the network send: random bytes, and good samples with bytes
// changed, cut, repeated, spliced or stretched. The same seed gives the same
// inputs, so a failure names the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tavtest {

class HostileInputs {
public:
    explicit HostileInputs(std::vector<std::string> samples, uint32_t seed = 20261216)
        : _samples(std::move(samples)), _rng(seed)
    {
    }

    /// The next input: one of the samples changed in one to four ways, or
    /// (one time in eight, or always without samples) random bytes.
    std::string next()
    {
        if (_samples.empty() || pick(8) == 0)
            return randomBytes(pick(300));
        std::string s = _samples[pick(_samples.size())];
        for (std::size_t n = 1 + pick(4); n > 0; --n)
            mutate(s);
        return s;
    }

private:
    std::size_t pick(std::size_t bound) { return bound ? std::uniform_int_distribution<std::size_t>(0, bound - 1)(_rng) : 0; }

    char anyByte()
    {
        // Bytes parsers give a meaning to come up more often than others.
        static constexpr char special[] = {'\0', '\r', '\n', ';', ':', ',', '=', '"', '\\', '{', '}', '[', ']', '-',
                                           '0',  '9',  ' ',  '\x1b', '\x7f', '\x80', '\xff'};
        if (pick(2) == 0)
            return special[pick(sizeof special)];
        return static_cast<char>(pick(256));
    }

    std::string randomBytes(std::size_t n)
    {
        std::string s(n, '\0');
        for (char& c : s)
            c = anyByte();
        return s;
    }

    void mutate(std::string& s)
    {
        const std::size_t at = pick(s.size() + 1);
        switch (pick(7)) {
        case 0: // change a byte
            if (!s.empty())
                s[pick(s.size())] = anyByte();
            break;
        case 1: // insert bytes
            s.insert(at, randomBytes(1 + pick(8)));
            break;
        case 2: // cut the rest
            s.resize(at);
            break;
        case 3: // remove a run
            s.erase(at, pick(16));
            break;
        case 4: // repeat a run
            s.insert(at, s.substr(at, pick(32)));
            break;
        case 5: { // splice in a piece of another sample
            const std::string& other = _samples[pick(_samples.size())];
            const std::size_t from = pick(other.size() + 1);
            s.insert(at, other.substr(from, pick(64)));
            break;
        }
        default: // stretch: a long run of one byte, such as digits or separators
            s.insert(at, std::string(pick(2) ? 64 + pick(4096) : 1 + pick(20), anyByte()));
            break;
        }
    }

    std::vector<std::string> _samples;
    std::mt19937 _rng;
};

/// Calls `body` with `count` hostile inputs made from `samples`.
inline void forEachHostileInput(const std::vector<std::string>& samples, int count,
                                const std::function<void(const std::string&)>& body, uint32_t seed = 20261216)
{
    HostileInputs inputs(samples, seed);
    for (int i = 0; i < count; ++i)
        body(inputs.next());
}

} // namespace tavtest
