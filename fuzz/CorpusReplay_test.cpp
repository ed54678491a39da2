// Every fuzz target replays its corpus (fuzz/corpus/<target>/) in the normal
// suite, under the same sanitizers as the rest: an input that once broke a
// parser stays a test, and the targets keep building with GCC.
#include "fuzz/FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The corpus root comes from the build as a compile definition.
const fs::path kCorpus = TAVREL_FUZZ_CORPUS_DIR;

// Every registered name becomes one instance of CorpusReplay, named after the target.
std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& [name, target] : tavfuzz::targets())
        names.push_back(name);
    return names;
}

class CorpusReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusReplay, EveryFileKeepsTheInvariants)
{
    // The parameter comes from the same table, so at() finds it.
    const tavfuzz::Target target = tavfuzz::targets().at(GetParam());
    const fs::path folder = kCorpus / GetParam();
    ASSERT_TRUE(fs::is_directory(folder)) << "no corpus folder " << folder;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Sorting gives a fixed replay order whatever order the directory lists its files in.
    std::sort(files.begin(), files.end());
    // An empty folder fails rather than passing with nothing checked.
    ASSERT_FALSE(files.empty()) << "empty corpus " << folder;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            // An empty vector may give a null data(); pointing at "" instead hands the target a
            // valid pointer with size 0.
            target(bytes.empty() ? reinterpret_cast<const uint8_t*>("") : bytes.data(), bytes.size());
        } catch (const tavfuzz::Failure& failure) {
            // ADD_FAILURE rather than an assertion, so the remaining files still replay and each
            // failing file is named.
            ADD_FAILURE() << file.filename().string() << ": " << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The reverse check: a folder with no registered target would never be replayed.
TEST(CorpusReplayLayout, EveryCorpusFolderHasItsTarget)
{
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.is_directory()) {
            EXPECT_EQ(1u, tavfuzz::targets().count(entry.path().filename().string()))
                << "corpus folder without a target: " << entry.path();
        }
    }
}

} // namespace
