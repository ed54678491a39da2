/*
 * Holds the failure reporter, the table that maps a name to its target, and the splitter that cuts
 * an input into pieces. Each target adds itself through registerTarget while static objects are
 * being set up, so table() builds its map on first use and is ready whatever order those objects
 * start in. A broken check aborts under libFuzzer and throws Failure otherwise, which the corpus
 * replay catches.
 */
#include "fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavfuzz {

void fail(const char* file, int line, const std::string& what)
{
    const std::string message = std::string(file) + ":" + std::to_string(line) + ": invariant broken: " + what;
#ifdef TAVREL_FUZZ_LIBFUZZER
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
#else
    throw Failure(message);
#endif
}

namespace {

std::map<std::string, Target>& table()
{
    static std::map<std::string, Target> targets;
    return targets;
}

} // namespace

bool registerTarget(const char* name, Target target)
{
    // A second target with the same name replaces the first, and the result is always true.
    table()[name] = target;
    return true;
}

const std::map<std::string, Target>& targets()
{
    return table();
}

Pieces::Pieces(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t step = std::strlen(kSeparator);
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = input.find(kSeparator, start);
        // An input with no separator gives one piece, the whole input; a trailing separator gives
        // an empty last piece, so "a\n%%\n" yields "a" and "".
        _pieces.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + step;
    }
}

const std::string& Pieces::operator[](std::size_t index) const
{
    // An index past the end returns the shared empty string instead of throwing, so a target can
    // read pieces the input lacks.
    return index < _pieces.size() ? _pieces[index] : _empty;
}

} // namespace tavfuzz
