#include "src/utils/DynLibUtils.h"

#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

using tavrel::DynLibUtils;

TEST(DynLibUtils, LoadsTheLibraryAndItsSymbols)
{
    EXPECT_EQ(DynLibUtils::getLibSuffix(), ".so");
    Poco::SharedLibrary lib;
    EXPECT_EQ(DynLibUtils::loadSymbol(lib, "tavrel_get_error_name"), nullptr);
    ASSERT_TRUE(DynLibUtils::loadLib(lib, tavtest::sharedLibraryPath()));
    EXPECT_TRUE(DynLibUtils::loadLib(lib, "/no/such/library.so")); // already loaded
    auto* name = reinterpret_cast<const char* (*)(int)>(DynLibUtils::loadSymbol(lib, "tavrel_get_error_name"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name(-6), "TAVREL_RC_EPARAMS");
    DynLibUtils::unloadLib(lib);
    EXPECT_FALSE(lib.isLoaded());
    DynLibUtils::unloadLib(lib); // nothing loaded: nothing happens
}

TEST(DynLibUtils, FailuresAreLoggedAndNeverThrow)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("dl.log");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        Poco::SharedLibrary lib;
        if (DynLibUtils::loadSymbol(lib, "anything") != nullptr) // not loaded: silent
            return 1;
        if (DynLibUtils::loadLib(lib, dir.file("missing.so")))
            return 2;
        if (!DynLibUtils::loadLib(lib, tavtest::sharedLibraryPath()))
            return 3;
        if (DynLibUtils::loadSymbol(lib, "no_such_symbol") != nullptr)
            return 4;
        return 0;
    }));
    const auto lines = tavtest::readLines(log);
    ASSERT_EQ(lines.size(), 2u) << tavtest::readAll(log);
    EXPECT_EQ(lines[0].rfind("E>", 0), 0u);
    EXPECT_NE(lines[0].find("DynLibUtils::loadLib Failed to load library " + dir.file("missing.so") + ": "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("(DynLibUtils:"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("E>", 0), 0u);
    EXPECT_NE(lines[1].find("DynLibUtils::loadSymbol Failed to load library symbol no_such_symbol: "),
              std::string::npos)
        << lines[1];
}
