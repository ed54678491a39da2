#include "peers/cups/FakeCups.h"

#include "src/com/cups/CupsLib.h"

#include <cstdlib>
#include <fstream>

namespace tavtest::cups {

FakeQueue makerQueue(const std::string& name, const std::string& makeAndModel, const std::string& uri,
                     const std::string& state, const std::string& reasons)
{
    FakeQueue q;
    q.name = name;
    q.option("printer-make-and-model", makeAndModel)
        .option("device-uri", uri)
        .option("printer-state", state)
        .option("printer-state-reasons", reasons);
    return q;
}

bool writeFixture(const std::string& path, const std::vector<FakeQueue>& queues)
{
    const std::string partial = path + ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        for (const FakeQueue& q : queues) {
            out << "dest " << q.name << "\n";
            for (const auto& [key, value] : q.options)
                out << "option " << key << "=" << value << "\n";
            if (q.gone)
                out << "gone\n";
        }
        if (!out)
            return false;
    }
    // Replaced whole: a reader never sees half a fixture.
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string fakeCupsFolder(const std::string& variant)
{
    return std::string(TAVREL_BINARY_DIR) + "/fakecups/" + variant;
}

void useFakeCups(const std::string& variant, const std::string& fixture)
{
    ::setenv(kFixtureVariable, fixture.c_str(), 1);
    tavrel::CupsLib::setLibraryFolderForTests(fakeCupsFolder(variant));
}

int fakeLiveDests()
{
    try {
        auto* fn = reinterpret_cast<int (*)()>(tavrel::CupsLib::get()->getSymbol("fakeCupsLiveDests"));
        return fn();
    } catch (...) {
        return -1;
    }
}

int fakeCalls(const char* function)
{
    try {
        auto* fn = reinterpret_cast<int (*)(const char*)>(tavrel::CupsLib::get()->getSymbol("fakeCupsCalls"));
        return fn(function);
    } catch (...) {
        return -1;
    }
}

} // namespace tavtest::cups
