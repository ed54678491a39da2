// The answer a second-family printer gives to a command block of a print job,
// read by the library's own print session from a transport over memory. The
// input is the answer to every block of a job of two blocks: the walk goes on
// past the first block only when the answer starts with a frame header of the
// block's code (0x1C, 'P', any length); anything else ends it as a broken
// link would (-60). The bytes the header announces are read and dropped, at
// most the session's cap of them, and none past them.
#include "fuzz/FuzzTarget.h"
#include "peers/kel/KelMemoryIo.h"
#include "src/com/KelConnection.h"
#include "src/print/KelPrintSession.h"
#include "src/print/PrnFile.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_rc.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace std::string_literals;

namespace {

struct Printer {
    kelsim::KelMemoryIo* io = nullptr;
    std::unique_ptr<tavrel::KelConnection> connection;
    std::unique_ptr<tavrel::KelPrintSession> session;

    Printer()
    {
        auto memory = std::make_unique<kelsim::KelMemoryIo>();
        io = memory.get();
        connection.reset(tavrel::KelConnection::build(std::move(memory)));
        connection->open();
        session = std::make_unique<tavrel::KelPrintSession>(*connection);
    }
};

/// One command block of a job, as the container holds it.
std::string block(const std::string& frame)
{
    return "B," + std::to_string(frame.size()) + "," + frame + "\n";
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    static Printer printer;
    const std::string answer(reinterpret_cast<const char*>(data), size);
    printer.io->script('P', answer);
    printer.io->clear();

    std::string job = block("\x1cP\0\0\0\x04\x1b@1."s) + block("\x1cP\0\0\0\x02\x1b>"s);
    tavrel::KelPrnFile prn;
    unsigned int written = 0;
    FUZZ_CHECK_EQ(prn.Write(reinterpret_cast<unsigned char*>(job.data()), static_cast<unsigned>(job.size()), &written),
                  0);
    const int rc = printer.session->_processPrn(prn, tavrel::Timeout(1000));

    const bool accepted = answer.size() >= 6 && answer.compare(0, 2, "\x1cP") == 0;
    FUZZ_CHECK_EQ(rc, accepted ? TAVREL_RC_OK : TAVREL_RC_PRINTER_ENOCOM);
    FUZZ_CHECK_EQ(printer.io->writes().size(), accepted ? 2u : 1u);
    if (accepted) {
        // What the last answer announced, within the cap, is read; no more.
        const std::size_t announced = tavrel::KelConnection::announcedLength(answer.data());
        const std::size_t payload = answer.size() - 6;
        const std::size_t read = std::min({announced, payload, tavrel::KelPrintSession::kMaxAnswerPayload});
        FUZZ_CHECK_EQ(printer.io->unread(), payload - read);
    }
}
