// A simulated main-family printer for the demo: listens on 127.0.0.1 only,
// on the port given with --port (default: an ephemeral port), prints its URI
// and answers until it receives SIGINT or SIGTERM. It takes print jobs: the
// card claim flag rises --claim-ms after a job's head (default at once; -1
// never) and falls --release-ms after its tail; each job is reported on the
// standard error.
//
//   tavrel_simulator [--port N] [--session SID] [--words CFG,INF,WAR,ERR]
//                    [--claim-ms N] [--release-ms N]
#include "peers/tav/PrintScript.h"
#include "peers/tav/TavPrinterSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <exception>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--port N] [--session SID] [--words CFG,INF,WAR,ERR] [--claim-ms N] [--release-ms N]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long port = 0;
    unsigned long session = 0;
    const char* words = nullptr;
    tavsim::PrintScript::Options print;
    const auto milliseconds = [](const char* text, int* out) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || v < -1 || v > 600000)
            return false;
        *out = static_cast<int>(v);
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--session") == 0 && i + 1 < argc)
            session = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--words") == 0 && i + 1 < argc)
            words = argv[++i];
        else if (std::strcmp(argv[i], "--claim-ms") == 0 && i + 1 < argc && milliseconds(argv[i + 1], &print.claimMs))
            ++i;
        else if (std::strcmp(argv[i], "--release-ms") == 0 && i + 1 < argc &&
                 milliseconds(argv[i + 1], &print.releaseMs))
            ++i;
        else
            return usage(argv[0]);
    }
    if (port > 65535 || session > 65535)
        return usage(argv[0]);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        tavsim::TavPrinterSimulator simulator(static_cast<uint16_t>(port));
        simulator.engine().setSession(static_cast<uint16_t>(session));
        if (words != nullptr) {
            const char* p = words;
            for (int w = tavsim::CFG; w <= tavsim::ERR && *p; ++w) {
                char* end = nullptr;
                simulator.engine().setWord(static_cast<tavsim::Word>(w),
                                           static_cast<uint32_t>(std::strtoul(p, &end, 16)));
                p = (*end == ',') ? end + 1 : end;
            }
        }
        tavsim::PrintScript jobs(simulator.engine(), print);
        std::printf("%s\n", simulator.uri().c_str());
        std::fflush(stdout);
        std::size_t reported = 0;
        while (!g_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto done = jobs.jobs();
            for (; reported < done.size(); ++reported)
                std::fprintf(stderr, "tavrel_simulator: job %zu printed (%zu bytes)\n", reported + 1,
                             done[reported].prn().size());
        }
        simulator.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel_simulator: %s\n", e.what());
        return 1;
    }
    return 0;
}
