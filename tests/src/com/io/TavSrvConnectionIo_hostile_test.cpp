// Hostile status, state, session and command replies of the local service
// seen through its transport: return codes stay within the documented set,
// states within their tables, replies NUL-terminated inside the caller's
// buffer, and a session is only taken when the service grants the one asked.
#include "src/com/io/TavSrvConnectionIo.h"

#include "peers/service/JsonRpcPeer.h"
#include "src/PrinterStates.h"
#include "src/com/Device.h"
#include "src/com/TavService.h"
#include "support/HostileInput.h"
#include "support/TestSupport.h"
#include "tavrel/tavrel_rc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using tavrel::TavSrvConnectionIo;
using tavtest::JsonRpcPeer;
using tavtest::PeerAnswer;

namespace {

// Thirty-two hex digits form the four status words; a status reply is these words, a ':' and a
// session number.
const std::string kWords = "00000001000000020000000300000004";

// Builds a transport for a supervised device named queue-1 and points its service client at the
// peer's socket path. Without setUrl the client built from the device has no path, and every
// request would fail.
struct Fixture {
    tavtest::TempDir dir;
    JsonRpcPeer peer{dir.path()};
    std::unique_ptr<TavSrvConnectionIo> io;

    Fixture()
    {
        tavrel::Device d;
        d.setName("queue-1");
        d.setModel(TAVREL_MODEL_TAVREL_NORVANE);
        d.setSupervised(true);
        io = std::make_unique<TavSrvConnectionIo>(d);
        io->ioGetService().setUrl(peer.path());
    }
};

// Replies include valid words with sessions 0 and 17, all-ones words with the largest 16-bit
// session, words with no ':', and words that are far too short.
const std::vector<std::string> kStatus = {kWords + ":0", kWords + ":17", "FFFFFFFF00000000FFFFFFFF00000000:65535",
                                          kWords, "0:0"};
// The last state has an empty minor name after the comma.
const std::vector<std::string> kStates = {"READY,PRINTER_READY", "ERROR,ERR_FEEDER_OPEN", "WARNING,DEF_FEEDER_OPEN",
                                          "OFF,PRINTER_OFFLINE", "READY,"};
// The values 65541 (65536 + 5) and 2147483648 (one above int max) would read as a grant if cut to
// 16 or 32 bits, so a grant of 5 must come only from an exact reply.
const std::vector<std::string> kSessions = {"5", "0", "-3", "  +5xyz", "65541", "2147483648", "-2147483648"};
// The last reply is 40 bytes, more than the 16-byte reply buffer used below can hold.
const std::vector<std::string> kCommandReplies = {"OK", "1.02.03", "base64:QUJD", std::string(40, 'R')};

TEST(TavSrvConnectionIoHostile, StatusStateAndSessionReplies)
{
    Fixture f;
    tavtest::HostileInputs status(kStatus, 1), state(kStates, 2), session(kSessions, 3);
    for (int i = 0; i < 150; ++i) {
        const std::string s = status.next(), st = state.next(), se = session.next();
        f.peer.answer("CMD.GetStatus", PeerAnswer::text(s));
        f.peer.answer("SUPERVISION.GetState", PeerAnswer::text(st));
        // Every fifth round sends the session reply raw rather than as text, so the reservation
        // also meets replies that need not be valid JSON.
        f.peer.answer("CMD.Reserve", i % 5 == 0 ? PeerAnswer::raw(se) : PeerAnswer::text(se));

        const int statusRc = f.io->ioReadStatus(2000);
        // A successful read answers the reply's length, e.g. kWords + ":17" gives 32 + 1 + 2 = 35.
        ASSERT_TRUE(statusRc == TAVREL_RC_PRINTER_ENOCOM || statusRc == static_cast<int>(s.size()))
            << statusRc << " for " << s;

        // Out-of-range starting values prove ioReadState writes both outputs on every path.
        MajorState major = static_cast<MajorState>(99);
        MinorState minor = static_cast<MinorState>(999);
        const int stateRc = f.io->ioReadState(&major, &minor, 2000);
        ASSERT_TRUE(stateRc == TAVREL_RC_OK || stateRc == TAVREL_RC_EUNDEFINED) << st;
        ASSERT_LT(static_cast<std::size_t>(major), tavrel::kMajorStateCount) << st;
        ASSERT_LT(static_cast<std::size_t>(minor), tavrel::kMinorStateCount) << st;
        if (stateRc != TAVREL_RC_OK) {
            ASSERT_EQ(MAJOR_OFF, major);
            ASSERT_EQ(MINOR_PRINTER_UNKNOWN, minor);
        }

        // Releasing with reset drops any held session, so each round asks for session 5 from a
        // clean start.
        f.io->ioReleasePrinter(true);
        const int reserveRc = f.io->ioReservePrinter(5, 1000, false);
        if (reserveRc > 0) {
            ASSERT_EQ(5, reserveRc) << se;
            ASSERT_EQ(5, f.io->ioCurrentSession());
        } else {
            // Session management is on, so a refusal must never be reported as disabled.
            ASSERT_EQ(0, f.io->ioCurrentSession()) << se;
            ASSERT_NE(TAVREL_RC_SESSION_DISABLED, reserveRc);
        }
    }
}

TEST(TavSrvConnectionIoHostile, CommandRepliesIntoSmallBuffers)
{
    Fixture f;
    f.peer.answer("CMD.GetStatus", PeerAnswer::text(kWords + ":0"));
    tavtest::forEachHostileInput(kCommandReplies, 300, [&](const std::string& text) {
        f.peer.answer("CMD.SendCommand", PeerAnswer::text(text));
        // Sixteen usable bytes followed by eight guard bytes set to 'G'; any write past the
        // sixteenth byte changes a guard.
        char reply[16 + 8];
        std::memset(reply, 'G', sizeof reply);
        const int rc = f.io->ioSendCommand("Rfv", 3, reply, 16, 2000);
        ASSERT_TRUE(std::string(reply + 16, 8) == std::string(8, 'G')) << "written past the buffer";
        if (rc < 0) {
            ASSERT_EQ(TAVREL_RC_EUNDEFINED, rc);
            return;
        }
        // At most 15 characters leave room for the NUL in 16 bytes, so the 40-byte reply must be
        // cut.
        ASSERT_LE(rc, 15);
        ASSERT_EQ('\0', reply[rc]);

        // The same reply through a write and reads of any size.
        ASSERT_EQ(3, f.io->ioWriteExt("Rfv", 3, false, false, 2000));
        for (std::size_t size : {1u, 2u, 8u}) {
            char small[8 + 4];
            std::memset(small, 'G', sizeof small);
            // A time-out of 0 is enough because the read only returns the reply kept by the write,
            // never asking the service.
            const int n = f.io->ioRead(small, size, 0);
            ASSERT_GE(n, 0);
            // Size 1 leaves room for the NUL alone, so its read must be empty.
            ASSERT_LT(static_cast<std::size_t>(n), size);
            ASSERT_EQ('\0', small[n]);
            ASSERT_EQ(std::string(4, 'G'), std::string(small + 8, 4));
            // The read answers a prefix of the same reply the command form returned.
            ASSERT_EQ(0, std::memcmp(small, reply, static_cast<std::size_t>(n)));
        }
    });
}

} // namespace
