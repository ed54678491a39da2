/*
 * Runs a private cupsd as a child process against configuration built in a temporary folder, and
 * drives it with the system's administration commands. The constructor checks for root and the
 * binaries, prepare() lays out folders, stub backends, ownership and configuration files, then the
 * daemon is spawned and waitForSocket() polls its socket until a connect succeeds. _pid > 0 marks
 * a running daemon; each failure leaves a reason in _error with _pid at -1. Commands go through
 * run() with serverEnvironment() applied, and the destructor stops the daemon with SIGTERM, then
 * SIGKILL after five seconds.
 */
#include "peers/cups/PrivateCupsd.h"

#include "src/settings/AllSettings.h"
#include "src/settings/SettingIo/ValueFormattor.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>


namespace tavtest::cups {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kCupsdisable = "/usr/sbin/cupsdisable";
constexpr const char* kLpoptions = "/usr/bin/lpoptions";
// Helper programs are linked from here into the private ServerBin, all except the backend folder.
constexpr const char* kSystemCupsLib = "/usr/lib/cups";

bool writeFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    // The stream is checked after close so a failed flush counts, and chmod runs only when writing
    // succeeded; before chmod the file has the umask's mode.
    return out && ::chmod(path.c_str(), mode) == 0;
}

// The daemon and the administration commands are started with posix_spawn
// rather than fork and exec: the new process allocates nothing before its
// program runs, so it starts cleanly even while other threads of a test's
// process allocate (a forked child could inherit a lock of the allocator held).

/// Starts `argv` with `environment`, its standard output and error into
/// `outPath`; the process id, or -1.
pid_t spawnInto(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& outPath)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // Both arrays end with a null pointer; the pointers borrow the strings, which outlive the
    // posix_spawn call.
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    pid_t pid = -1;
    // Opens outPath as descriptor 1 in the child, truncating it, then duplicates it onto 2 so
    // output and errors share one file; args[0] must be a full path because posix_spawn does not
    // search PATH.
    if (::posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) != 0 ||
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2) != 0 ||
        ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// This process's environment with `changes` ("NAME=value") in place.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // name keeps its '=': for entry "HOMEDIR=/y" it is "HOMEDIR=", which a change "HOME=/x"
        // does not start with, so only HOME itself is replaced.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool changed = false;
        for (const std::string& c : changes)
            changed = changed || c.rfind(name, 0) == 0;
        if (!changed)
            out.push_back(entry);
    }
    // Changes go after the kept entries, so each changed variable appears exactly once.
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

bool chownLp(const std::string& path)
{
    const passwd* user = ::getpwnam("lp");
    const group* grp = ::getgrnam("lp");
    // The user and the group lp must both exist; a missing one fails like a failed chown.
    return user && grp && ::chown(path.c_str(), user->pw_uid, grp->gr_gid) == 0;
}

int64_t nowMs()
{
    // steady_clock keeps deadlines unaffected by changes of the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PrivateCupsd::PrivateCupsd(const std::vector<SeedQueue>& seeded)
{
    // The chown calls of prepare() need root.
    if (::geteuid() != 0) {
        _error = "a private CUPS daemon needs root";
        return;
    }
    if (::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0) {
        _error = "cupsd or lpadmin is not installed";
        return;
    }
    // prepare() sets _error itself on failure.
    if (!prepare(seeded))
        return;

    const std::string d = _dir.path();
    // -f keeps cupsd in the foreground so _pid is the daemon itself and waitpid sees it exit; -c
    // and -s point it at the private configuration files.
    const pid_t pid = spawnInto({kCupsd, "-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"},
                                environmentWith({}), d + "/log/cupsd.out");
    if (pid < 0) {
        _error = "cupsd could not be started";
        return;
    }
    _pid = pid;
    // On timeout or early exit the daemon is killed and reaped and _pid reset, so started() is
    // false and the destructor does nothing.
    if (!waitForSocket(60000)) { // a loaded machine may start it slowly
        _error = "cupsd did not start: " + errorLog() + readAll(d + "/log/cupsd.out");
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        _pid = -1;
    }
}

PrivateCupsd::~PrivateCupsd()
{
    if (_pid <= 0)
        return;
    ::kill(_pid, SIGTERM);
    const int64_t deadline = nowMs() + 5000;
    // waitpid with WNOHANG returns 0 while the daemon runs; checked every 10 ms until it is reaped
    // or the 5 second deadline passes.
    while (::waitpid(_pid, nullptr, WNOHANG) == 0) {
        if (nowMs() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool PrivateCupsd::prepare(const std::vector<SeedQueue>& seeded)
{
    const std::string d = _dir.path();
    _socket = d + "/run/cups.sock";
    // Errors of create_directories, create_symlink and directory_iterator land in ec and are not
    // checked.
    std::error_code ec;
    ::chmod(d.c_str(), 0755);
    for (const char* sub :
         {"root", "root/ppd", "bin", "bin/backend", "spool", "spool/tmp", "cache", "state", "log", "run", "client-tmp", "home"})
        fs::create_directories(d + "/" + sub, ec);

    // The system's helper programs, but backends of our own: cupsd accepts a
    // device URI only when a backend of its scheme exists.
    for (const auto& entry : fs::directory_iterator(kSystemCupsLib, ec)) {
        const std::string name = entry.path().filename().string();
        // Skipping the system backend folder leaves bin/backend with only the stub backends below.
        if (name != "backend")
            fs::create_symlink(entry.path(), d + "/bin/" + name, ec);
    }
    for (const char* scheme : {"socket", "usb"}) {
        if (!writeFile(d + "/bin/backend/" + scheme, "#!/bin/sh\nexit 0\n", 0755)) {
            _error = "cannot write the backends";
            return false;
        }
    }
    // Only folders the daemon writes go to lp; root, bin, client-tmp and home stay as created.
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "run"}) {
        if (!chownLp(d + "/" + sub)) {
            _error = "no user lp";
            return false;
        }
    }

    // Listens only on the private socket and allows every request, /admin too, without
    // authentication, so lpadmin and lpoptions need no credentials.
    const std::string conf = "Listen " + _socket +
                             "\n"
                             "LogLevel warn\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                             "</Policy>\n";
    // Every path the daemon uses points inside the temporary folder; ServerBin points at the
    // private bin with the stub backends.
    const std::string files = "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nCacheDir " + d +
                              "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool/tmp\nAccessLog " + d +
                              "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                              "/log/page_log\nUser lp\nGroup lp\nServerBin " + d + "/bin\n";
    std::string printers;
    // PrinterId counts from 1 in seed order: two seeds get 1 and 2.
    int id = 1;
    for (const SeedQueue& q : seeded) {
        printers += "<Printer " + q.name + ">\nPrinterId " + std::to_string(id++) + "\nInfo " + q.name +
                    "\nMakeModel " + q.makeAndModel + "\nDeviceURI " + q.uri +
                    "\nState Idle\nType 8392780\nAccepting Yes\nShared No\nJobSheets none none\n"
                    "OpPolicy default\nErrorPolicy retry-job\n</Printer>\n";
        // Each seeded queue's PPD goes under root/ppd with the queue's name, the path ppdPath()
        // returns.
        if (!writeFile(d + "/root/ppd/" + q.name + ".ppd", ppdText(q.makeAndModel))) {
            _error = "cannot write a PPD";
            return false;
        }
    }
    // printers.conf is written, with mode 0600, only when there are seeded queues.
    if (!writeFile(d + "/cupsd.conf", conf) || !writeFile(d + "/cups-files.conf", files) ||
        (!seeded.empty() && !writeFile(d + "/root/printers.conf", printers, 0600))) {
        _error = "cannot write the configuration";
        return false;
    }
    return true;
}

bool PrivateCupsd::waitForSocket(int ms)
{
    const int64_t deadline = nowMs() + ms;
    while (nowMs() < deadline) {
        // A daemon that has already exited ends the wait at once instead of after the deadline.
        if (::waitpid(_pid, nullptr, WNOHANG) == _pid)
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // strncpy copies at most one byte less than the buffer, so addr{} keeps the path
        // terminated; a longer path is cut.
        std::strncpy(addr.sun_path, _socket.c_str(), sizeof addr.sun_path - 1);
        // A fresh socket per try; a successful connect proves the daemon is listening, and the
        // socket is closed at once.
        const bool up = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            ::close(fd);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::string> PrivateCupsd::serverEnvironment() const
{
    return {"CUPS_SERVER=" + _socket, "CUPS_SERVERROOT=" + _dir.path() + "/root",
            // A client saves its options in its home ("~/.cups/lpoptions"), root's too.
            "HOME=" + _dir.path() + "/home", "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/tavtest-dbus"};
}

void PrivateCupsd::exportServer() const
{
    for (const std::string& entry : serverEnvironment()) {
        // Splits at the first '=', so a value may hold '=' itself, as
        // "unix:path=/nonexistent/tavtest-dbus" does.
        const std::size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

void PrivateCupsd::exportTempFolder() const
{
    ::setenv("TMPDIR", tempFolder().c_str(), 1);
}

int PrivateCupsd::run(const std::vector<std::string>& argv, std::string* output)
{
    // Every command writes to this one file, truncated by each spawn, so the output read back is
    // this call's only.
    const std::string outPath = _dir.path() + "/log/command.out";
    const pid_t pid = spawnInto(argv, environmentWith(serverEnvironment()), outPath);
    if (pid < 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    if (output)
        *output = readAll(outPath);
    // -1 for a failed spawn, a failed wait or death by signal; otherwise the exit code, which
    // callers compare with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PrivateCupsd::addQueue(const std::string& name, const std::string& uri, const std::string& makeAndModel,
                            const std::vector<PpdOption>& options)
{
    // This PPD is only lpadmin's input in the temporary folder; ppdPath() names the one the daemon
    // keeps.
    const std::string ppd = _dir.path() + "/" + name + ".ppd";
    if (!writeFile(ppd, ppdText(makeAndModel, options)))
        return false;
    return run({kLpadmin, "-p", name, "-E", "-v", uri, "-P", ppd}) == 0;
}

bool PrivateCupsd::setOption(const std::string& name, const std::string& option, const std::string& value)
{
    return run({kLpoptions, "-p", name, "-o", option + "=" + value}) == 0;
}

bool PrivateCupsd::disable(const std::string& name)
{
    return run({kCupsdisable, name}) == 0;
}

std::string PrivateCupsd::options(const std::string& name)
{
    std::string output;
    // The exit status is ignored: a failed command yields whatever it printed, or an empty string
    // when it could not be started.
    run({kLpoptions, "-p", name}, &output);
    return output;
}

std::string PrivateCupsd::errorLog() const
{
    return readAll(_dir.path() + "/log/error_log");
}

std::vector<PpdOption> driverPpdOptions()
{
    // Every default here is among its choices.
    return {
        {"FGamma", "OFF", {"ON", "OFF"}},
        {"FGammaFactor", "10", {"0", "10", "50", "100"}},
        {"Duplex", "None", {"None", "DuplexNoTumble"}},
        {"Resolution", "300dpi", {"300dpi", "600dpi", "1200dpi"}},
        {"BColorBrightness", "VAL10", {"VAL1", "VAL10", "VAL12", "VAL20"}},
        {"GRibbonType", "RC_YMCKO", {"RC_YMCKO", "RC_YMCKS", "RM_KBLACK"}},
    };
}

std::vector<PpdOption> modelPpdOptions(tavrel_model_e model)
{
    const auto toCups = tavrel::ValueFormattor::Build(TAVSETTINGS_CONNECTOR_CUPS, false);
    std::vector<PpdOption> options;
    for (const auto& [key, setting] : tavrel::AllSettings::ByModel(model)) {
        // Settings without the CUPS connector bit get no option.
        if ((setting.GetConnectors() & TAVSETTINGS_CONNECTOR_CUPS) == 0)
            continue;
        PpdOption option;
        option.keyword = toCups->FormatKey(setting.GetKeyName());
        option.defaultChoice = toCups->Format(setting, setting.GetDefaultConstCharValue());
        // A setting that is not a list offers only its default as a choice, so every option has at
        // least one.
        const std::vector<std::string> allowed = setting.GetType() == TAVSETTINGS_TYPE_LIST
                                                     ? setting.GetAllowedValues()
                                                     : std::vector<std::string>{setting.GetDefaultConstCharValue()};
        for (const std::string& value : allowed)
            option.choices.push_back(toCups->Format(setting, value));
        options.push_back(std::move(option));
    }
    return options;
}

// Each option becomes a PickOne block ordered at 20, after PageSize's 10: keyword Duplex with
// default None gives "*DefaultDuplex: None" and a line "*Duplex None/None: """ per choice, each
// with empty code.
std::string PrivateCupsd::ppdText(const std::string& nickName, const std::vector<PpdOption>& options)
{
    std::string ui;
    for (const PpdOption& o : options) {
        ui += "*OpenUI *" + o.keyword + "/" + o.keyword + ": PickOne\n*OrderDependency: 20 AnySetup *" + o.keyword +
              "\n*Default" + o.keyword + ": " + o.defaultChoice + "\n";
        for (const std::string& choice : o.choices)
            ui += "*" + o.keyword + " " + choice + "/" + choice + ": \"\"\n";
        ui += "*CloseUI: *" + o.keyword + "\n";
    }
    return ppdHead(nickName) + ui;
}

std::string PrivateCupsd::ppdHead(const std::string& nickName)
{
    // Only NickName changes from one PPD to another; the header declares a single size, CR80, as
    // PageSize, PageRegion, ImageableArea and PaperDimension.
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"TEST.PPD\"\n"
           "*Manufacturer: \"Test\"\n"
           "*Product: \"(Test)\"\n"
           "*ModelName: \"Test Printer\"\n"
           "*ShortNickName: \"Test Printer\"\n"
           "*NickName: \"" +
           nickName +
           "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: True\n"
           "*DefaultColorSpace: RGB\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: CR80\n"
           "*PageSize CR80/CR80: \"<</PageSize[153 243]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: CR80\n"
           "*PageRegion CR80/CR80: \"<</PageSize[153 243]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: CR80\n"
           "*ImageableArea CR80/CR80: \"0 0 153 243\"\n"
           "*DefaultPaperDimension: CR80\n"
           "*PaperDimension CR80/CR80: \"153 243\"\n";
}

} // namespace tavtest::cups
