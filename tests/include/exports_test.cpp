/*
 * Inspects the built shared library with nm and readelf through run, which captures a command's
 * standard output. One test checks that every defined dynamic symbol starts with a public prefix.
 * The other checks the soname and that the library names no libcups.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& cmd)
{
    // pclose is the deleter, so the pipe is closed and its child waited for on return; a failed
    // popen leaves the output empty.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 4096> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p.get()))
        out += buf.data();
    return out;
}

} // namespace

TEST(SharedLibrary, ExportsOnlyTheInterface)
{
    const std::string lib = tavtest::sharedLibraryPath();
    const std::string symbols = run("nm -D --defined-only " + lib + " | awk '{print $3}'");
    ASSERT_FALSE(symbols.empty());
    const char* prefixes[] = {"tavrel_", "kelvora_", "TavSettings_", "_TavSettings_", "tavprn_log_", "_tavrel_"};
    std::istringstream in(symbols);
    int exported = 0;
    for (std::string sym; std::getline(in, sym);) {
        // A line with no third nm field prints as an empty name and is skipped too.
        if (sym.empty() || sym.rfind("TAVREL", 0) == 0) // version node
            continue;
        bool ok = false;
        for (const char* p : prefixes)
            ok = ok || sym.rfind(p, 0) == 0;
        EXPECT_TRUE(ok) << "unexpected exported symbol " << sym;
        ++exported;
    }
    EXPECT_GT(exported, 0);
}

TEST(SharedLibrary, HasSoname)
{
    const std::string dyn = run("readelf -d " + tavtest::sharedLibraryPath());
    EXPECT_NE(dyn.find("[libtavrel.so.9]"), std::string::npos) << dyn;
    EXPECT_EQ(dyn.find("libcups"), std::string::npos) << dyn;
}
