// A CUPS daemon of the test's own: everything it reads and writes lives in a
// temporary folder, it listens only on a Unix socket there, and it knows only
// the queues the test adds. Needs root (as in CI) and the cups-daemon and
// cups-client packages.
//
//     tavtest::cups::PrivateCupsd cupsd;
//     if (!cupsd.started()) GTEST_SKIP() << cupsd.error();
//     cupsd.exportServer();                       // before the first CUPS call
//     cupsd.addQueue("Q1", "socket://127.0.0.1:9100", "Tavrel Norvane CUPS 1.0");
//
// The clients of the process (and the commands run here) keep their files in
// the daemon's folder too: their configuration (the server root), the options
// they save (their home, "HOME") and, once exportTempFolder() was called,
// their temporary files.
#pragma once

#include "support/TestSupport.h"
#include "tavrel/tavrel_device.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavtest::cups {

/// One *OpenUI option of a queue's PPD: its keyword, its *Default choice and
/// its choices (the default is not required to be one of them).
struct PpdOption {
    std::string keyword;
    std::string defaultChoice;
    std::vector<std::string> choices;
};

/// Options of the driver's settings as a PPD offers them, among them FGamma
/// and FGammaFactor (a keyword that begins with another).
std::vector<PpdOption> driverPpdOptions();

/// One option per CUPS setting of `model`, as the driver's PPD offers it: the
/// keyword and choices in CUPS's words, the default at the setting's default.
std::vector<PpdOption> modelPpdOptions(tavrel_model_e model);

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
    /// D-Bus pointed nowhere so that no client browses the network, and their
    /// files into the daemon's folder: the server root ("CUPS_SERVERROOT") and
    /// a home ("HOME") where they save options. Call it before the first CUPS
    /// call of the process.
    void exportServer() const;
    /// Sends the temporary files of this process (and of every folder made
    /// later through the system's temporary folder, "TMPDIR") into tempFolder().
    void exportTempFolder() const;
    /// The temporary folder of exportTempFolder().
    std::string tempFolder() const { return _dir.path() + "/client-tmp"; }

    /// "lpadmin -p name -E -v uri -P <PPD whose NickName is makeAndModel,
    /// with `options`>".
    bool addQueue(const std::string& name, const std::string& uri, const std::string& makeAndModel,
                  const std::vector<PpdOption>& options = {});
    /// The PPD the daemon keeps for the queue.
    std::string ppdPath(const std::string& name) const { return _dir.path() + "/root/ppd/" + name + ".ppd"; }
    /// "lpoptions -p name -o option=value": an option the client saves.
    bool setOption(const std::string& name, const std::string& option, const std::string& value);
    /// "cupsdisable name": the queue stops (printer-state 5).
    bool disable(const std::string& name);
    /// "lpoptions -p name": the queue's options as CUPS reports them.
    std::string options(const std::string& name);

    /// The daemon's error log.
    std::string errorLog() const;

    /// A PPD file text whose NickName is `nickName`, with `options`.
    static std::string ppdText(const std::string& nickName, const std::vector<PpdOption>& options = {});

private:
    static std::string ppdHead(const std::string& nickName);
    bool prepare(const std::vector<SeedQueue>& seeded);
    bool waitForSocket(int ms);
    /// The variables of exportServer, as "NAME=value".
    std::vector<std::string> serverEnvironment() const;
    int run(const std::vector<std::string>& argv, std::string* output = nullptr);

    TempDir _dir;
    std::string _socket;
    pid_t _pid = -1;
    std::string _error;
};

} // namespace tavtest::cups
