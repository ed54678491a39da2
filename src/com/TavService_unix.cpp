// The platform side of the local-service client: the socket exchanges, the
// request and reply dumps, and the privilege-escalation program.
#include "src/com/TavService.h"

#include "logging/LogSite.h"
#include "src/utils/FileUtils.h"
#include "src/utils/IpUtils.h"
#include "src/utils/LogText.h"
#include "src/utils/Timeout.h"
#include "tavrel/tavrel_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

TAVREL_LOG_SOURCE("../../src/com/TavService_unix")

// Set by applications: the folder of the request and reply dumps (declared
// in the public header).
const char* _tavrel_service_dbg_folder = nullptr;

namespace tavrel {

namespace {

// Size of each recv in sendRawRequest; a read that fills all of it is taken as a sign that more of
// the reply may follow.
constexpr std::size_t kReadChunk = 2048;
// Upper bound of one JSON reply: far above a printer's reply, a status, an
// event or the service's list of printers.
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;
// Upper bound of the data that one resource reply may announce.
constexpr uint32_t kMaxResourceDataSize = 64u * 1024u * 1024u;

// Guards escalationSetting(); a function-local static exists from its first use, whatever the
// order of static initialisation.
std::mutex& escalationMutex()
{
    static std::mutex m;
    return m;
}

TavService::Escalation& escalationSetting()
{
    // Never destroyed: threads may still use it while the process exits.
    static auto& setting = *new TavService::Escalation();
    return setting;
}

std::string systemError(int err)
{
    return std::strerror(err);
}

// A socket time-out for what is left of `deadline`; at least 1 ms, since 0
// would mean 30 s.
int slice(const Timeout& deadline)
{
    return std::max(1, deadline.remainingMs());
}

// Sends until every byte is out, re-arming the send time-out to what is left of the deadline
// before each pass. MSG_NOSIGNAL makes a closed peer give EPIPE instead of a SIGPIPE that would
// end the process. A return of 0 or an error other than EINTR gives false, with errno left from
// send.
bool writeAll(int fd, const unsigned char* data, std::size_t size, const Timeout& deadline)
{
    while (size > 0) {
        IpUtils::setSendTimeout(fd, slice(deadline));
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes, piece by piece, until the deadline.
bool readFully(int fd, unsigned char* out, std::size_t size, const Timeout& deadline)
{
    while (size > 0) {
        // Checked before each read so that a reply arriving in many small pieces cannot outlast
        // the deadline; ETIMEDOUT gives the caller's logged message a meaningful reason.
        if (deadline.remainingMs() <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        IpUtils::setRecvTimeout(fd, slice(deadline));
        const ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The peer closed before all bytes came; ECONNRESET stands in so errno describes the
        // failure instead of holding a stale value.
        if (n == 0)
            errno = ECONNRESET;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Opens the socket and accepts only a service run by root or by this
// process's own user; -1 otherwise (logged).
int TavService::openChecked(const std::string& path, const std::string& name, const char* operation) const
{
    const int fd = IpUtils::open(path);
    if (fd < 1) {
        // errno is saved before close so that the logged reason is the one from opening.
        const int err = errno;
        IpUtils::close(fd);
        TAV_LOG_ERROR << operation << ": [" << name << "] " << "socket() => " << systemError(err);
        return -1;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the uid of the process on the other end of the socket; a short answer or
    // any uid other than 0 or this process's effective uid closes the socket.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
        (peer.uid != 0 && peer.uid != ::geteuid())) {
        TAV_LOG_ERROR << operation << ": [" << name << "] " << "refused peer uid=" << static_cast<long>(peer.uid)
                      << " on " << path;
        IpUtils::close(fd);
        return -1;
    }
    return fd;
}

// Opens a fresh connection, logs and dumps the request, writes it whole, reads and parses the
// reply. Every failure becomes a text in `failure`, logged once, and the socket is closed on every
// path after a successful open.
bool TavService::sendRawRequest(const std::string& requestText, Poco::JSON::Object* reply, int timeoutMs) const
{
    const std::string name = nameCopy();
    const Timeout deadline(timeoutMs);
    const int fd = openChecked(urlCopy(), name, "sendRawRequest");
    if (fd < 0)
        return false;

    TAV_LOG_DEBUG << "sendRawRequest request => " << ": [" << name << "] " << truncateBase64Data(requestText);
    _logToFile(requestText, false);

    std::string failure;
    if (!writeAll(fd, reinterpret_cast<const unsigned char*>(requestText.data()), requestText.size(), deadline)) {
        failure = systemError(errno);
    } else {
        // The reply comes in one go: reading ends at the first short read.
        const Timeout reading(std::chrono::milliseconds(deadline.remainingMs()));
        std::string collected;
        char buffer[kReadChunk];
        ssize_t n = 0;
        do {
            IpUtils::setRecvTimeout(fd, slice(reading));
            do {
                n = ::recv(fd, buffer, sizeof buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n > 0)
                collected.append(buffer, static_cast<std::size_t>(n));
        } while (n == static_cast<ssize_t>(kReadChunk) && reading.remainingMs() > 0 &&
                 collected.size() <= kMaxReplyBytes);
        // A read error is reported first, then an oversize reply, an empty reply, and a text that
        // does not parse into an object.
        if (n < 0)
            failure = systemError(errno);
        else if (collected.size() > kMaxReplyBytes)
            failure = "reply larger than " + std::to_string(kMaxReplyBytes) + " bytes";
        else if (collected.empty())
            failure = "no reply";
        else if (!parse(collected, reply))
            failure = "reply is no JSON object";
    }
    const bool ok = failure.empty();
    if (!ok) {
        TAV_LOG_ERROR << "sendRawRequest" << ": [" << name << "] " << "I/O error => " << failure;
    }
    IpUtils::close(fd);
    return ok;
}

// Writes the 448-byte request record and its dataSize bytes of data, reads the 228-byte reply
// record, then reads the data it announces. All of this shares one deadline on the resources
// socket.
bool TavService::sendRequest(const tavcore::ResourceRequest& request, tavcore::ResourceReply& reply,
                             const unsigned char* data, std::vector<unsigned char>* replyData, int timeoutMs) const
{
    const std::string name = nameCopy();
    TAV_LOG_DEBUG << "sendRequest" << ": [" << name << "] " << "resource request:"
                  << " returnCode=" << static_cast<int>(reply.returnCode) << " resourceId="
                  << LogText::printable(
                         std::string_view(reply.resourceId, ::strnlen(reply.resourceId, sizeof reply.resourceId)))
                  << " dataSize=" << static_cast<unsigned int>(reply.dataSize);

    const Timeout deadline(timeoutMs);
    const int fd = openChecked(resourcesUrl(), name, "sendRequest");
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, reinterpret_cast<const unsigned char*>(&request), sizeof request, deadline);
    if (ok && request.dataSize != 0) {
        // Data announced but not given: EINVAL, and nothing more is sent.
        if (data == nullptr) {
            errno = EINVAL;
            ok = false;
        } else {
            ok = writeAll(fd, data, request.dataSize, deadline);
        }
    }
    if (ok)
        ok = readFully(fd, reinterpret_cast<unsigned char*>(&reply), sizeof reply, deadline);
    if (ok && reply.dataSize != 0) {
        // The announced size is capped before resize, so a bad record cannot demand an allocation
        // of up to 4 GiB.
        if (reply.dataSize > kMaxResourceDataSize) {
            TAV_LOG_ERROR << "sendRequest" << ": [" << name << "] "
                          << "resource reply announces too much data: " << static_cast<unsigned int>(reply.dataSize);
            errno = EMSGSIZE;
            ok = false;
        } else {
            std::vector<unsigned char> scratch;
            // Without a caller vector the reply data is still read whole, into a buffer that is
            // then dropped.
            std::vector<unsigned char>* target = replyData != nullptr ? replyData : &scratch;
            try {
                target->resize(reply.dataSize);
                ok = readFully(fd, target->data(), target->size(), deadline);
            } catch (const std::bad_alloc&) {
                errno = ENOMEM;
                ok = false;
            }
        }
    }
    // errno is captured before logging and close can change it.
    const int err = errno;
    if (!ok) {
        TAV_LOG_ERROR << "sendRequest" << ": [" << name << "] " << "I/O error => " << systemError(err);
    }
    IpUtils::close(fd);

    // Dumps are written at level 8 only, after the socket is closed; the request data is dumped
    // only when there is some.
    if (tavcore::logPasses(8)) {
        tavcore::LogMessage("LibTavrel", 8, kLogSource, __LINE__)
            .dump("sendRequest: request=", &request, sizeof request);
        if (data != nullptr && request.dataSize != 0)
            tavcore::LogMessage("LibTavrel", 8, kLogSource, __LINE__)
                .dump("sendRequest: requestData=", data, request.dataSize);
    }
    TAV_LOG_DEBUG << "sendRequest" << ": [" << name << "] " << "  => return rc=" << ok;
    return ok;
}

void TavService::_logToFile(const std::string& text, bool isReply) const
{
    // The counter is 16 bits wide and goes back to 0 after 65535, so its six digits never pass
    // 065535. fetch_add gives concurrent requests distinct numbers.
    static std::atomic<uint16_t> nb{0};
    static const char* const fileExt = ".json";
    const char* folder = _tavrel_service_dbg_folder;
    // Nothing is dumped unless an application has set the folder.
    if (folder == nullptr)
        return;
    const unsigned int n = nb.fetch_add(1);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%m%d-%H%M%S", &local);
    char number[16] = {};
    std::snprintf(number, sizeof number, "%06u", n);
    const std::string path =
        std::string(folder) + "/" + stamp + "-" + number + "_" + (isReply ? "reply" : "query") + fileExt;

    // Never through a link, readable by this user only.
    const int fd = FileUtils::createFile(path, 0600, FileUtils::Creation::Truncate);
    if (fd < 0)
        return;
    FileUtils::writeAll(fd, text);
    ::close(fd);
}

TavService::Escalation TavService::escalation()
{
    std::lock_guard<std::mutex> lock(escalationMutex());
    // Returned as a copy taken under the lock, so a concurrent setEscalation is never seen
    // half-written.
    return escalationSetting();
}

bool TavService::setEscalation(const Escalation& escalation)
{
    // A rejected value leaves the current setting unchanged.
    if (escalation.program.empty() || escalation.program.front() != '/')
        return false;
    std::lock_guard<std::mutex> lock(escalationMutex());
    escalationSetting() = escalation;
    return true;
}

int TavService::launchProcess(const std::string& program, const std::vector<std::string>& args, int maxWaitMs)
{
    // The joined line is only logged; the arguments themselves go to the program separately, with
    // no quoting or shell parsing.
    std::string line = program;
    for (const std::string& a : args)
        line += " " + a;
    TAV_LOG_DEBUG << "launchProcess: " << line;

    if (program.empty() || program.front() != '/') {
        TAV_LOG_ERROR << "launchProcess: not an absolute path: " << program;
        return -1;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A clean environment: nothing of the caller's reaches the program.
    char pathVariable[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {pathVariable, nullptr};

    pid_t pid = -1;
    // posix_spawn returns its error number directly rather than setting errno, hence
    // systemError(spawned).
    const int spawned = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp);
    if (spawned != 0) {
        TAV_LOG_ERROR << "launchProcess: " << program << " => " << systemError(spawned);
        return -1;
    }

    // A negative wait is taken as 0, so the first poll already finds the deadline passed unless
    // the program has ended.
    const Timeout deadline(std::chrono::milliseconds(std::max(0, maxWaitMs)));
    int status = 0;
    for (;;) {
        // WNOHANG polls without blocking, so the deadline can be checked every 10 ms; 0 means
        // still running and EINTR is simply retried.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            TAV_LOG_ERROR << "launchProcess: waitpid => " << systemError(errno);
            return -1;
        }
        if (deadline.remainingMs() <= 0) {
            TAV_LOG_ERROR << "launchProcess: " << program << " did not end within " << maxWaitMs << " ms; killed";
            ::kill(pid, SIGKILL);
            // Waits after SIGKILL to reap the child, so no zombie is left.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An end by a signal gives -1; a normal exit gives its status, 0 to 255.
    if (!WIFEXITED(status)) {
        TAV_LOG_ERROR << "launchProcess: " << program << " ended by signal " << WTERMSIG(status);
        return -1;
    }
    TAV_LOG_DEBUG << "launchProcess: " << program << " exited with " << WEXITSTATUS(status);
    return WEXITSTATUS(status);
}

} // namespace tavrel
