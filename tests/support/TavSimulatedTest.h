// Fixtures of the main-family connection tests against the simulated printer.
#pragma once

#include "peers/tav/TavPrinterSimulator.h"
#include "src/com/TavConnection.h"
#include "src/com/io/TavConnectionIo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavtest {

/// A step that closes the link without a reply.
inline tavsim::Step closed()
{
    tavsim::Step s;
    s.closeWithoutReply = true;
    return s;
}

/// A step that answers `text`.
inline tavsim::Step replyWith(const std::string& text)
{
    tavsim::Step step;
    step.text = text;
    return step;
}

/// A connection opened with session management off (unless asked), whose
/// wire sequences are read from the printer's request log.
class TavSentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { connection = open(""); }

    std::unique_ptr<tavrel::TavConnection> open(const std::string& query, bool sessions = false)
    {
        std::unique_ptr<tavrel::TavConnection> c(
            tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel" + query))));
        EXPECT_TRUE(c && c->open());
        c->tavIo()->ioSetSessionManagementOn(sessions);
        printer().clear();
        return c;
    }

    tavsim::TavPrinterEngine& printer() { return sim.engine(); }
    /// Every command sent since the last call, session commands included.
    std::vector<std::string> sent()
    {
        std::vector<std::string> all = printer().commands(true);
        printer().clear();
        return all;
    }
    /// Lets the cached status grow old, so that the next gate reads it.
    static void ageStatus()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(tavrel::TavConnectionIo::kStatusFreshMs + 30));
    }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnection> connection;
};

/// A connection opened with the defaults, and the commands it sent since
/// the last look.
class TavCommandLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.reset(tavrel::TavConnection::build(tavrel::TavConnectionIo::build(sim.uri("?type=tavrel"))));
        ASSERT_TRUE(connection && connection->open());
    }
    // The connection goes before the scripts a derived fixture adds.
    void TearDown() override { connection.reset(); }

    /// Commands since the last call.
    std::vector<std::string> commands()
    {
        std::vector<std::string> all = sim.engine().commands();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(_seen), all.end());
        _seen = all.size();
        return fresh;
    }

    tavsim::TavPrinterSimulator sim;
    std::unique_ptr<tavrel::TavConnection> connection;

private:
    std::size_t _seen = 0;
};

} // namespace tavtest
