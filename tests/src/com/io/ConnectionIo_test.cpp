// The transport base: session settings, the answers of a transport without an
// HTTP side, and the reservation loop with its random back-off.
#include "src/com/Device.h"
#include "src/com/io/ConnectionIo.h"
#include "support/Elapsed.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_log.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

// A transport whose reservation attempts answer what the test says.
class AttemptIo : public tavrel::ConnectionIo {
public:
    // The base keeps the URI given here, and uri() answers it.
    AttemptIo() : ConnectionIo("test://printer") {}

    std::string name() override { return "attempts"; }
    tavrel_mark_e mark() override { return TAVREL_MARK_TAVREL; }
    tavrel_model_e model() override { return TAVREL_MODEL_TAVREL_NORVANE; }
    bool ioOpen() override { return true; }
    bool ioIsOpen() const override { return true; }
    void ioClose() override {}
    int ioRead(char*, std::size_t, int) override { return -1; }
    int ioWrite(const char*, std::size_t, int) override { return -1; }
    int ioSendCommand(const char*, char*, std::size_t, int) override { return -1; }
    int ioSendCommand(const char*, std::size_t, char*, std::size_t, int) override { return -1; }
    int ioReleasePrinter(bool) override { return 0; }
    int ioSupportedFeatures() override { return 256; }
    // Records every reservation attempt with its time, then answers whatever answer gives for the
    // session and the 1-based attempt number.
    int ioInternalReservePrinter(unsigned short session, bool force, bool retry) override
    {
        attempts.push_back({session, force, retry, std::chrono::steady_clock::now()});
        return answer(session, static_cast<int>(attempts.size()));
    }

    struct Attempt {
        unsigned short session;
        bool force;
        bool retry;
        // The steady-clock time of the attempt, used to measure the pauses between attempts.
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Attempt> attempts;
    // By default an attempt answers the session id itself, which ioReservePrinter passes back as
    // the reserved session.
    std::function<int(unsigned short, int)> answer = [](unsigned short s, int) { return s; };
};

} // namespace

TEST(ConnectionIoSettings, SessionTimeoutAndManagementSwitch)
{
    AttemptIo io;
    EXPECT_EQ(io.uri(), "test://printer");
    // 45 is the default. Setting zero or a negative value puts it back to 45 rather than keeping
    // the last value: 10 followed by -3 gives 45.
    EXPECT_EQ(io.ioSessionTimeout(), 45);
    io.ioSetSessionTimeout(10);
    EXPECT_EQ(io.ioSessionTimeout(), 10);
    io.ioSetSessionTimeout(0);
    EXPECT_EQ(io.ioSessionTimeout(), 45);
    io.ioSetSessionTimeout(10);
    io.ioSetSessionTimeout(-3);
    EXPECT_EQ(io.ioSessionTimeout(), 45);
    EXPECT_TRUE(io.ioIsSessionManagementOn());
    io.ioSetSessionManagementOn(false);
    EXPECT_FALSE(io.ioIsSessionManagementOn());
    // The base reports link type 0 and is neither a service nor an HTTP transport; its brand is
    // the brand of its model.
    EXPECT_EQ(io.linkType(), 0);
    EXPECT_FALSE(io.isSrvIo());
    EXPECT_EQ(io.asSrvIo(), nullptr);
    EXPECT_FALSE(io.isHttpIo());
    EXPECT_EQ(io.brand().brandName(), tavrel::Device::findBrand(TAVREL_MODEL_TAVREL_NORVANE).brandName());
}

TEST(ConnectionIoSettings, HttpQueriesAnswerNoAndSayWhy)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    // Logging happens in a child, so the log path and level stay out of this process.
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_DEBUG);
        AttemptIo io;
        // The setters have no effect on a transport without an HTTP side, so every getter still
        // answers false; the child returns 1 if any of them is true.
        io.ioSetAllowUnsafe(true);
        io.ioSetAllowUncheckedCert(true);
        // ioGetAllowUnsafe is called twice, so its message must appear twice.
        const bool any = io.ioGetAllowUnsafe() || io.ioGetAllowUnsafe() || io.ioGetAllowUncheckedCert();
        return (any || io.asHttpIo() != nullptr) ? 1 : 0;
    }));
    const std::string text = tavtest::readAll(log);
    auto count = [&](const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // Each message starts with the method's name with nothing in between, and each call logs once.
    EXPECT_EQ(count("ioGetAllowUnsafeCouldn't get unsafe mode: ConnectionIo is not of type TavHttpConnectionIo"), 2);
    EXPECT_EQ(count("ioSetAllowUnsafeCouldn't set unsafe mode: ConnectionIo is not of type TavHttpConnectionIo"), 1);
    EXPECT_EQ(count("ioSetAllowUncheckedCertCouldn't set unchecked cert mode"), 1);
    EXPECT_EQ(count("ioGetAllowUncheckedCertCouldn't get unchecked cert mode"), 1);
    EXPECT_EQ(count("Couldn't get httpIo: ConnectionIo is not of type TavHttpConnectionIo"), 1);
}

TEST(ConnectionIoReserve, NoWaitMakesOneAttemptWithARandomId)
{
    AttemptIo io;
    // Session 0 asks for a random id, here from 11 to 65535, and a wait of 0 allows only one
    // attempt.
    const int id = io.ioReservePrinter(0, 0, false);
    ASSERT_EQ(io.attempts.size(), 1u);
    EXPECT_GE(id, 11);
    EXPECT_LE(id, 65535);
    EXPECT_EQ(id, io.attempts[0].session);
    EXPECT_FALSE(io.attempts[0].retry);

    io.attempts.clear();
    io.answer = [](unsigned short, int) { return TAVREL_RC_SESSION_EBUSY; };
    // A negative wait is treated like 0: one attempt, whose answer is returned as it came.
    EXPECT_EQ(io.ioReservePrinter(77, -5, true), TAVREL_RC_SESSION_EBUSY);
    ASSERT_EQ(io.attempts.size(), 1u);
    EXPECT_EQ(io.attempts[0].session, 77);
    EXPECT_TRUE(io.attempts[0].force);
    EXPECT_TRUE(io.attempts[0].retry); // the first attempt retries when forced
}

TEST(ConnectionIoReserve, BusyPrinterIsTriedAgainWithBackOffUntilTheWaitEnds)
{
    AttemptIo io;
    io.answer = [](unsigned short, int) { return TAVREL_RC_SESSION_EBUSY; };
    const auto start = std::chrono::steady_clock::now();
    // Only SESSION_EBUSY is tried again. With 2000 ms allowed, the loop keeps trying and then
    // gives back the last answer.
    EXPECT_EQ(io.ioReservePrinter(500, 2000, false), TAVREL_RC_SESSION_EBUSY);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Deadlines count whole milliseconds, so the wait may end within the last one.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1999));
    EXPECT_LT(elapsed, std::chrono::milliseconds(tavtest::withinTimeout(2000))) << "the loop ends at its deadline";
    // Pauses of 150 to 300 ms: a busy loop makes more attempts, long pauses
    // fewer (four attempts in 2 s leave a loaded machine more than 300 ms a pause).
    ASSERT_GE(io.attempts.size(), 4u);
    ASSERT_LE(io.attempts.size(), 15u);
    EXPECT_FALSE(io.attempts[0].retry);
    auto shortest = std::chrono::steady_clock::duration::max();
    for (std::size_t i = 1; i < io.attempts.size(); ++i) {
        // Every attempt after the first is a retry of the same session.
        EXPECT_TRUE(io.attempts[i].retry);
        EXPECT_EQ(io.attempts[i].session, 500);
        const auto gap = io.attempts[i].at - io.attempts[i - 1].at;
        EXPECT_GE(gap, std::chrono::milliseconds(150));
        shortest = std::min(shortest, gap);
    }
    // The shortest pause: one that a loaded machine stretched does not count.
    EXPECT_LT(shortest, std::chrono::milliseconds(1000)) << "pauses of seconds";
}

// Any other answer, a printer-busy code included, ends the loop after one attempt.
TEST(ConnectionIoReserve, PrinterBusyOrOtherFailureEndsTheLoopAtOnce)
{
    for (int code : {TAVREL_RC_PRINTER_EBUSY, TAVREL_RC_PRINTER_ENOCOM, TAVREL_RC_SESSION_FAILED}) {
        AttemptIo io;
        io.answer = [code](unsigned short, int) { return code; };
        EXPECT_EQ(io.ioReservePrinter(500, 5000, false), code);
        EXPECT_EQ(io.attempts.size(), 1u) << code;
    }
    // Busy, then free: the loop goes on until it gets the session.
    AttemptIo io;
    // Attempts 1 and 2 answer busy and attempt 3 answers the session, so the call answers 321
    // after three attempts.
    io.answer = [](unsigned short s, int n) { return n < 3 ? static_cast<int>(TAVREL_RC_SESSION_EBUSY) : static_cast<int>(s); };
    EXPECT_EQ(io.ioReservePrinter(321, 5000, false), 321);
    EXPECT_EQ(io.attempts.size(), 3u);
}

TEST(ConnectionIoReserve, OneFailureLinePerCall)
{
    tavtest::TempDir dir;
    const std::string log = dir.file("log");
    ASSERT_EQ(0, tavtest::runInChild([&] {
        tavrel_log_set_path(log.c_str());
        tavrel_log_set_level(TAVREL_LOG_TRACE);
        AttemptIo io;
        io.answer = [](unsigned short, int) { return TAVREL_RC_SESSION_EBUSY; };
        // With 400 ms allowed and a printer that is always busy, the call logs its first try and
        // then a single failure line, not one per attempt.
        io.ioReservePrinter(600, 400, false);
        io.answer = [](unsigned short s, int) { return s; };
        return io.ioReservePrinter(601, 0, false) == 601 ? 0 : 1;
    }));
    const std::string text = tavtest::readAll(log);
    EXPECT_NE(text.find("ioReservePrinter: trying to reserve session 600"), std::string::npos);
    const std::size_t failure = text.find("ioReservePrinter: failed to reserve session 600 in ");
    ASSERT_NE(failure, std::string::npos) << text;
    EXPECT_EQ(text.find("ioReservePrinter: failed to reserve", failure + 1), std::string::npos);
    // The failure line ends with the elapsed time in ms and the busy code that every attempt
    // answered.
    EXPECT_NE(text.find("ms, rc=-11"), std::string::npos);
    // The successful call logs its own line with the time it took.
    EXPECT_NE(text.find("ioReservePrinter: session 601 reserved in "), std::string::npos);
}
