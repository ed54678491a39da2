// Fixture of the USB transport tests: the fake USB system and print queues
// in place of the real ones, and the trace log of a body run in a child.
#pragma once

#include "peers/usb/FakeUsbSystem.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavtest {

class FakeUsbTest : public ::testing::Test {
protected:
    // Runs `body` in a child that logs at trace level; answers the log text
    // (empty when the body's checks failed: `rc` then holds its code).
    std::string logOf(const std::function<int()>& body, int* rc)
    {
        TempDir dir;
        const std::string path = dir.file("usb.log");
        *rc = runInChild([&] {
            tavrel_log_set_path(path.c_str());
            tavrel_log_set_level(TAVREL_LOG_TRACE);
            return body();
        });
        return readAll(path);
    }

    usb::FakeUsbSystem sys;
    usb::ScopedUsbSystem scoped{&sys};
    usb::FakePrintQueues queues;
};

} // namespace tavtest
