// Runs a test body over the fake CUPS library inside a private root.
#pragma once

#include "peers/cups/FakeCups.h"
#include "support/PrivateRoot.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavtest {

/// Runs `body` in the private root over the full fake with `queues`; the log
/// (priority|text, at `level`) is at the path passed to `body`.
inline void inFakeCupsRoot(const std::vector<cups::FakeQueue>& queues,
                           const std::function<void(const std::string& log)>& body, int32_t level = TAVREL_LOG_TRACE)
{
    TempDir dir;
    const std::string fixture = dir.file("dests");
    const std::string log = dir.file("tavrel.log");
    ASSERT_TRUE(cups::writeFixture(fixture, queues));
    inPrivateRoot([&] {
        _tavrel_log_set_pattern("%l|%t");
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(level);
        cups::useFakeCups("full", fixture);
        body(log);
    });
}

} // namespace tavtest
