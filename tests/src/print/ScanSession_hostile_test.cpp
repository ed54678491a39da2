// Hostile scanner answers: the printer's card options, and the service's
// acquisition and command results. Card options are read exactly by their
// rule or not at all; an acquisition either takes its images or leaves the
// stored ones alone; a command's answer stays inside the caller's buffer,
// NUL-terminated.
#include "src/print/ScanSession.h"

#include "src/com/Context.h"
#include "support/HostileInput.h"
#include "support/ScannerService.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using tavrel::ScanSession;
using tavtest::PeerAnswer;
using tavtest::ScannerService;

namespace {

/// The rule read plainly: the whole text matches, and each number fits.
bool referenceCardOptions(const std::string& reply, int (&values)[3])
{
    // regex_match needs the whole reply to match, so text after the third number fails, as do
    // signs, tabs or doubled spaces; the letter must be E or D.
    static const std::regex rule("^[ED] ([0-9]+) ([0-9]+) ([0-9]+)", std::regex::ECMAScript);
    std::smatch m;
    if (!std::regex_match(reply, m, rule))
        return false;
    for (int i = 0; i < 3; ++i) {
        const std::string digits = m[i + 1].str();
        // from_chars turns down a value past INT_MAX with result_out_of_range, while leading zeros
        // are fine: "00000000000000000001" reads as 1.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), values[i]);
        if (error != std::errc() || end != digits.data() + digits.size())
            return false;
    }
    return true;
}

std::map<int, std::string> imagesOf(const ScanSession& session)
{
    std::map<int, std::string> out;
    // Kinds 0 to 3 are taken as the image kinds. Only the ones the session holds go into the map,
    // as copied bytes, so two maps compare both presence and content.
    for (int kind = 0; kind < 4; ++kind) {
        const ScanSession::Image* image = nullptr;
        if (session.image(static_cast<tavrel_scan_image_e>(kind), &image))
            out[kind] = std::string(image->begin(), image->end());
    }
    return out;
}

// Members are built in declaration order, the service, then its context, then the session on that
// context's connection, and destroyed in reverse, session first.
struct ServiceSession {
    ScannerService service;
    std::unique_ptr<tavrel::Context> context = service.context();
    std::unique_ptr<ScanSession> session{ScanSession::build(context->connection())};
};

} // namespace

TEST(ScanHostile, CardOptionReplies)
{
    const std::vector<std::string> samples = {"E 12 345 6", "D 0 1 2", "E 2147483647 2147483647 2147483647",
                                              "D 00000000000000000001 2 3"};
    int accepted = 0;
    tavtest::forEachHostileInput(samples, 3000, [&](const std::string& reply) {
        // -1 marks a value the parser did not write; a rejected reply must leave all three at -1.
        int values[3] = {-1, -1, -1};
        const bool ok = tavrel::parseCardOptions(reply, values);
        accepted += ok ? 1 : 0;
        // The library's regular expressions recurse per character: the
        // reference reads short replies only (a printer sends at most 31).
        if (reply.size() > 200) {
            // Here the check is only that an accepted long reply holds no byte besides E, D, space
            // and digits.
            ASSERT_FALSE(ok && reply.find_first_not_of("ED 0123456789") != std::string::npos) << reply;
            return;
        }
        int expected[3] = {-1, -1, -1};
        ASSERT_EQ(ok, referenceCardOptions(reply, expected)) << tavtest::shown(reply);
        if (ok)
            ASSERT_EQ(std::vector<int>(values, values + 3), std::vector<int>(expected, expected + 3)) << reply;
        else
            ASSERT_EQ(std::vector<int>(values, values + 3), std::vector<int>(3, -1)) << reply;
    });
    EXPECT_GT(accepted, 0) << "the inputs reach the accepting path";
}

TEST(ScanHostile, AcquisitionResults)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    const std::vector<std::string> samples = {
        R"({"images":{"TOP":"base64:QUJD","BOTTOM":"base64:REVG","TOP_IR":"base64:R0hJ","BOTTOM_IR":"base64:SktM"}})",
        R"({"images":{"TOP":"base64:QUJD","BOTTOM":"plain","X":1}})",
        R"({"images":{}})",
        R"({"images":{"TOP_IR":"base64:====","BOTTOM_IR":"base64:Q*U"}})",
    };
    int taken = 0;
    tavtest::forEachHostileInput(samples, 400, [&](const std::string& result) {
        s.service.peer().answer("SCAN.Acquire", PeerAnswer::result(result));
        // The session lasts over all inputs, so the snapshot is taken anew each time, after
        // earlier accepted results may have changed the images.
        const std::map<int, std::string> before = imagesOf(*s.session);
        if (s.session->acquireImage()) {
            ++taken;
            return;
        }
        // A refused result must leave every kind exactly as it was, neither adding nor dropping an
        // image.
        ASSERT_EQ(imagesOf(*s.session), before) << tavtest::shown(result);
    });
    EXPECT_GT(taken, 0);
}

TEST(ScanHostile, CommandResultsIntoSmallBuffers)
{
    ServiceSession s;
    ASSERT_NE(s.session, nullptr);
    const std::vector<std::string> samples = {
        R"({"code":5,"data":"base64:AAECAwQFBgcICQ=="})",
        R"({"code":2,"data":"plain text"})",
        R"({"code":-3})",
        R"({"code":"7","data":12345})",
    };
    // Each buffer gets kGuard extra '*' bytes after size; any change to them means sendCommand
    // wrote past its limit.
    constexpr std::size_t kGuard = 8;
    int answered = 0;
    tavtest::forEachHostileInput(samples, 400, [&](const std::string& result) {
        s.service.peer().answer("SCAN.SendCommand", PeerAnswer::result(result));
        for (std::size_t size : {1u, 4u, 16u}) {
            std::vector<char> reply(size + kGuard, '*');
            const int rc = s.session->sendCommand("Sv", 2, reply.data(), size);
            ASSERT_EQ(std::string(reply.data() + size, kGuard), std::string(kGuard, '*'))
                << "written past the buffer: " << tavtest::shown(result);
            if (rc > 0) {
                ++answered;
                // A positive result counts the bytes written before the NUL, so it stays below
                // size and the byte at that index is the terminator.
                ASSERT_LT(static_cast<std::size_t>(rc), size);
                ASSERT_EQ(reply[static_cast<std::size_t>(rc)], '\0');
            }
        }
    });
    EXPECT_GT(answered, 0);
}
