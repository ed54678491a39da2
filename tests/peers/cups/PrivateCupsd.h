// A CUPS daemon of the test's own: everything it reads and writes lives in a
// temporary folder, it listens only on a Unix socket there, and it knows only
// the queues the test adds. Needs root (as in CI) and the cups-daemon and
// cups-client packages.
//
//     tavtest::cups::PrivateCupsd cupsd;
//     if (!cupsd.started()) GTEST_SKIP() << cupsd.error();
//     cupsd.exportServer();                       // before the first CUPS call
//     cupsd.addQueue("Q1", "socket://127.0.0.1:9100", "Tavrel Norvane CUPS 1.0");
#pragma once

#include "support/TestSupport.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavtest::cups {

/// A queue written into the daemon's configuration before it starts.
struct SeedQueue {
    std::string name;
    std::string uri;
    std::string makeAndModel;
};

class PrivateCupsd {
public:
    /// Starts the daemon (with `seeded` queues already configured) and waits
    /// for its socket; see started().
    explicit PrivateCupsd(const std::vector<SeedQueue>& seeded = {});
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    bool started() const { return _pid > 0; }
    /// Why the daemon did not start.
    const std::string& error() const { return _error; }
    const std::string& socketPath() const { return _socket; }

    /// Sends this process's CUPS clients to the daemon ("CUPS_SERVER"), with
    /// D-Bus pointed nowhere so that no client browses the network. Call it
    /// before the first CUPS call of the process.
    void exportServer() const;

    /// "lpadmin -p name -E -v uri -P <PPD whose NickName is makeAndModel>".
    bool addQueue(const std::string& name, const std::string& uri, const std::string& makeAndModel);
    /// "cupsdisable name": the queue stops (printer-state 5).
    bool disable(const std::string& name);
    /// "lpoptions -p name": the queue's options as CUPS reports them.
    std::string options(const std::string& name);

    /// The daemon's error log.
    std::string errorLog() const;

    /// A PPD file text whose NickName is `nickName`.
    static std::string ppdText(const std::string& nickName);

private:
    bool prepare(const std::vector<SeedQueue>& seeded);
    bool waitForSocket(int ms);
    int run(const std::vector<std::string>& argv, std::string* output = nullptr);

    TempDir _dir;
    std::string _socket;
    pid_t _pid = -1;
    std::string _error;
};

} // namespace tavtest::cups
