/*
 * Implements the scripted kernel under the USB transport, keeping its state in maps keyed by path,
 * descriptor and control block. open hands out rising descriptors; asynchronous requests are
 * recorded at submission and end only when polled through aioError, cancelled, ended by a reset,
 * or finished by finishRunningRequests. Writes on the printer path are assembled into frames ended
 * by a lone NUL and answered by the engine into a reply queue that later reads drain; reads on
 * other descriptors move no bytes. Sleeps advance a virtual clock, and a tree of owned nodes
 * answers udev lookups.
 */
#include "peers/usb/FakeUsbSystem.h"

#include "peers/tav/TavPrinterEngine.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/usbdevice_fs.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tavtest::usb {

namespace {

// The udev handles given out are UdevNode pointers cast to udev_device, so these casts only
// convert back and forth.
UdevNode* asNode(udev_device* dev)
{
    return reinterpret_cast<UdevNode*>(dev);
}

udev_device* asDevice(UdevNode* node)
{
    return reinterpret_cast<udev_device*>(node);
}

} // namespace

// For text "OK" and an 8-byte block the reply is 'O', 'K', NUL, two NUL bytes, then the 8 block
// bytes: 13 bytes in all.
std::string framedReply(const std::string& text, const std::string& block)
{
    std::string reply = text;
    reply += '\0';
    reply += std::string(2, '\0');
    reply += block;
    return reply;
}

FakeUsbSystem::FakeUsbSystem()
{
    // Without an engine, the printer answers "OK" to any command and an
    // empty status to a read, with an 8-byte stand-in block.
    engine = [](const std::string& request) {
        // An empty request is a status read and gets empty text; any frame gets "OK", since frames
        // always reach the engine with their NUL.
        return framedReply(request.empty() ? "" : "OK", std::string(8, '\x5a'));
    };
}

FakeUsbSystem::~FakeUsbSystem() = default;

void FakeUsbSystem::attach(tavsim::TavPrinterEngine& printer)
{
    // The printer is captured by reference, so it must outlive this fake or be replaced by
    // assigning another engine.
    engine = [&printer](const std::string& request) {
        const tavsim::Outcome outcome = printer.handle(request);
        // Status reads also go through handle; any outcome other than Reply reads as zero bytes.
        if (outcome.action != tavsim::Outcome::Reply)
            return std::string();
        // Delivery is reported at once with the full size, before any read has taken the bytes.
        printer.delivered(outcome.seq, outcome.bytes.size());
        return outcome.bytes;
    };
}

// ---- files -------------------------------------------------------------------

void FakeUsbSystem::addCharDevice(const std::string& path, dev_t rdev)
{
    File f;
    f.kind = File::CharDevice;
    f.rdev = rdev;
    // Adding over an existing path replaces its entry, including a failing one.
    _files[path] = f;
}

void FakeUsbSystem::addRegularFile(const std::string& path)
{
    File f;
    f.kind = File::Regular;
    _files[path] = f;
}

void FakeUsbSystem::addFailingPath(const std::string& path, int err)
{
    File f;
    f.kind = File::Failing;
    f.statErrno = err;
    _files[path] = f;
}

void FakeUsbSystem::removePath(const std::string& path)
{
    _files.erase(path);
}

void FakeUsbSystem::failOpen(const std::string& path, int err, int times)
{
    // Failures queue per path in order; the front entry applies to the next opens until its count
    // runs out.
    _openFailures[path].push_back(OpenFailure{err, times});
}

void FakeUsbSystem::clearOpenFailures(const std::string& path)
{
    _openFailures.erase(path);
}

int FakeUsbSystem::stat(const char* path, struct ::stat* st)
{
    // Every call is logged, even for unknown paths; a null path is treated as the empty string.
    statted.push_back(path ? path : "");
    auto it = _files.find(path ? path : "");
    if (it == _files.end()) {
        errno = ENOENT;
        return -1;
    }
    if (it->second.kind == File::Failing) {
        errno = it->second.statErrno;
        return -1;
    }
    std::memset(st, 0, sizeof *st);
    // Only the type bits and fixed permissions are filled in; a regular file reports rdev 0.
    st->st_mode = it->second.kind == File::CharDevice ? (S_IFCHR | 0660) : (S_IFREG | 0644);
    st->st_rdev = it->second.rdev;
    return 0;
}

int FakeUsbSystem::fstat(int fd, struct ::stat* st)
{
    auto it = _fds.find(fd);
    if (it == _fds.end()) {
        errno = EBADF;
        return -1;
    }
    // Status follows the path the descriptor was opened on, so removing or replacing that path
    // after open changes what fstat reports.
    return stat(it->second.c_str(), st);
}

int FakeUsbSystem::fcntl(int fd, int cmd, int arg)
{
    if (_fds.find(fd) == _fds.end()) {
        errno = EBADF;
        return -1;
    }
    // F_GETFL returns the flags given to open until F_SETFL replaces them; any other command fails
    // with EINVAL.
    if (cmd == F_GETFL)
        return _fdFlags[fd];
    if (cmd == F_SETFL) {
        _fdFlags[fd] = arg;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

int FakeUsbSystem::open(const char* path, int flags)
{
    ++openAttempts;
    openFlags.push_back(flags);
    const std::string p = path ? path : "";
    auto failures = _openFailures.find(p);
    // Scripted failures take precedence even for existing paths; the attempt and its flags are
    // logged first, so failed attempts are recorded too.
    if (failures != _openFailures.end() && !failures->second.empty()) {
        OpenFailure& f = failures->second.front();
        const int err = f.err;
        // A negative count never pops the entry, so the path fails until cleared; with times 2 the
        // entry fails two opens and is then dropped.
        if (f.times > 0 && --f.times == 0)
            failures->second.pop_front();
        errno = err;
        return -1;
    }
    // After a reset the printer node fails to open with ENOENT for the next nodeBackAfter
    // attempts.
    if (p == printerPath && _nodeMissingLeft > 0) {
        --_nodeMissingLeft;
        errno = ENOENT;
        return -1;
    }
    auto it = _files.find(p);
    if (it == _files.end() || it->second.kind == File::Failing) {
        errno = ENOENT;
        return -1;
    }
    // Descriptors are never reused: closing one does not lower the counter.
    const int fd = _nextFd++;
    _fds[fd] = p;
    _fdFlags[fd] = flags;
    ++opens;
    openedPaths.push_back(p);
    return fd;
}

int FakeUsbSystem::close(int fd)
{
    // Closing an unknown or already closed descriptor fails with EBADF and is not counted.
    if (_fds.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    _fdFlags.erase(fd);
    ++closes;
    return 0;
}

std::set<int> FakeUsbSystem::openFds() const
{
    std::set<int> fds;
    for (const auto& [fd, path] : _fds)
        fds.insert(fd);
    return fds;
}

bool FakeUsbSystem::isPrinterFd(int fd) const
{
    auto it = _fds.find(fd);
    return it != _fds.end() && it->second == printerPath;
}

// ---- ioctls ------------------------------------------------------------------

int FakeUsbSystem::ioctl(int fd, unsigned long request, void* arg)
{
    if (_fds.find(fd) == _fds.end()) {
        errno = EBADF;
        return -1;
    }
    // Any open descriptor answers the status ioctl, not only the printer node.
    if (request == LPGETSTATUS) {
        if (lpStatusErrno) {
            errno = lpStatusErrno;
            return -1;
        }
        *static_cast<int*>(arg) = 0x18;
        return 0;
    }
    if (request == USBDEVFS_RESET) {
        if (resetErrno) {
            errno = resetErrno;
            return -1;
        }
        ++resets;
        // A reset drops queued replies and any half-assembled frame, and arms the missing-node
        // count for the following opens.
        _nodeMissingLeft = nodeBackAfter;
        _replies.clear();
        _pendingFrame.clear();
        // Only requests still running are ended; finished ones keep their result for aioReturn.
        if (resetEndsRequestsWith) {
            for (auto& [cb, req] : _requests) {
                if (!req.done)
                    endWith(req, resetEndsRequestsWith);
            }
        }
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

// ---- asynchronous requests ---------------------------------------------------

int FakeUsbSystem::submit(struct aiocb* cb, bool write)
{
    ++submissions;
    // A script is consumed even when the submit then fails, including on a bad descriptor.
    RequestScript script = defaultRequest;
    if (!requestScripts.empty()) {
        script = requestScripts.front();
        requestScripts.pop_front();
    }
    if (script.submitErrno) {
        errno = script.submitErrno;
        return -1;
    }
    if (_fds.find(cb->aio_fildes) == _fds.end()) {
        errno = EBADF;
        return -1;
    }
    Request req;
    req.write = write;
    req.fd = cb->aio_fildes;
    req.script = script;
    req.pollsLeft = script.pollsInProgress;
    // The cancel budget is copied per request at submission, so changing cancel later affects only
    // new requests.
    req.notCancelledLeft = cancel.notCancelledTimes;
    _requests[cb] = req;
    return 0;
}

int FakeUsbSystem::aioRead(struct aiocb* cb)
{
    return submit(cb, false);
}

int FakeUsbSystem::aioWrite(struct aiocb* cb)
{
    return submit(cb, true);
}

void FakeUsbSystem::endWith(Request& req, int err)
{
    req.done = true;
    req.error = err;
    req.result = -1;
}

void FakeUsbSystem::complete(struct aiocb* cb, Request& req)
{
    req.done = true;
    if (req.script.endErrno) {
        endWith(req, req.script.endErrno);
        return;
    }
    req.error = 0;
    if (req.script.zeroBytes) {
        req.result = 0;
        return;
    }
    char* buf = static_cast<char*>(const_cast<void*>(cb->aio_buf));
    if (req.write) {
        size_t n = cb->aio_nbytes;
        // With writeLimit 4, a 10-byte write moves 4 bytes and aioReturn reports 4.
        if (req.script.writeLimit && n > req.script.writeLimit)
            n = req.script.writeLimit;
        const std::string bytes(buf, n);
        bytesWritten += n;
        if (recordWrites)
            writes.push_back(bytes);
        // Only the moved bytes reach the printer, so a limited write passes on just the first part
        // of the buffer.
        if (isPrinterFd(req.fd))
            transferWrite(bytes);
        req.result = static_cast<ssize_t>(n);
        return;
    }
    bool fromReply = false;
    // Reads on any descriptor other than the printer node always move zero bytes.
    std::string bytes = isPrinterFd(req.fd) ? nextRead(&fromReply) : std::string();
    if (bytes.size() > cb->aio_nbytes) {
        // What is left of a reply waits for the next read; a status-only
        // answer is made afresh for every read.
        if (fromReply) {
            // The tail returns to the front so it is read next, and the hold is cleared so it is
            // not delayed again; a 13-byte reply into an 8-byte buffer reads 8 bytes now and 5 on
            // the next read.
            _replies.push_front(bytes.substr(cb->aio_nbytes));
            _replyHold = 0;
        }
        bytes.resize(cb->aio_nbytes);
    }
    std::memcpy(buf, bytes.data(), bytes.size());
    req.result = static_cast<ssize_t>(bytes.size());
}

int FakeUsbSystem::aioError(const struct aiocb* cb)
{
    ++polls;
    auto it = _requests.find(cb);
    if (it == _requests.end())
        return EINVAL;
    Request& req = it->second;
    if (!req.done) {
        // With pollsInProgress -1 the request runs until a cancel, a reset or
        // finishRunningRequests ends it.
        if (req.pollsLeft < 0)
            return EINPROGRESS;
        if (req.pollsLeft > 0) {
            --req.pollsLeft;
            return EINPROGRESS;
        }
        // Completion happens on the poll that finds the count used up; with pollsInProgress 2, the
        // third poll completes the request and returns its error.
        complete(const_cast<struct aiocb*>(cb), req);
    }
    return req.error;
}

ssize_t FakeUsbSystem::aioReturn(struct aiocb* cb)
{
    auto it = _requests.find(cb);
    // A result can be collected once; a second aioReturn, or one before completion, fails with
    // EINVAL.
    if (it == _requests.end() || !it->second.done || it->second.returned) {
        errno = EINVAL;
        return -1;
    }
    Request& req = it->second;
    req.returned = true;
    if (req.error) {
        errno = req.error;
        return -1;
    }
    return req.result;
}

int FakeUsbSystem::aioCancel(int /*fd*/, struct aiocb* cb)
{
    ++cancels;
    auto it = _requests.find(cb);
    if (it == _requests.end()) {
        errno = EINVAL;
        return -1;
    }
    Request& req = it->second;
    // A finished request answers AIO_ALLDONE whatever the cancel script says.
    if (req.done)
        return AIO_ALLDONE;
    switch (cancel.answer) {
    case CancelScript::Fail:
        errno = cancel.failErrno;
        return -1;
    case CancelScript::NotCancelled:
        // A negative budget refuses forever; with 2, two calls answer AIO_NOTCANCELED and the
        // third cancels.
        if (req.notCancelledLeft != 0) {
            if (req.notCancelledLeft > 0)
                --req.notCancelledLeft;
            return AIO_NOTCANCELED;
        }
        break;
    case CancelScript::Cancel:
        break;
    }
    endWith(req, ECANCELED);
    return AIO_CANCELED;
}

void FakeUsbSystem::finishRunningRequests()
{
    // Completes in map order, each as a normal transfer, so writes reach the printer and reads
    // drain queued replies.
    for (auto& [cb, req] : _requests) {
        if (!req.done) {
            req.script.pollsInProgress = 0;
            complete(const_cast<struct aiocb*>(cb), req);
        }
    }
}

int FakeUsbSystem::runningRequests() const
{
    int n = 0;
    for (const auto& [cb, req] : _requests)
        n += req.done ? 0 : 1;
    return n;
}

// ---- the printer -------------------------------------------------------------

void FakeUsbSystem::transferWrite(const std::string& bytes)
{
    // ESC NUL is recognised only as a whole write; inside a longer write those bytes become part
    // of the frame.
    if (bytes == std::string("\x1b\0", 2)) {
        // Clears what the printer has not sent yet.
        _replies.clear();
        _pendingFrame.clear();
        return;
    }
    // A lone NUL ends the frame; an empty frame is ignored, so repeated NULs give one request.
    if (bytes == std::string(1, '\0')) {
        if (_pendingFrame.empty())
            return;
        const std::string request = _pendingFrame;
        _pendingFrame.clear();
        frames.push_back(request);
        // The hold is armed only for a reply arriving at an empty queue; later replies wait behind
        // it.
        if (_replies.empty())
            _replyHold = holdReplyReads;
        // The terminating NUL is added back before the engine sees the request.
        _replies.push_back(engine(request + '\0'));
        return;
    }
    // Frames are assembled only while recordWrites is on.
    if (recordWrites)
        _pendingFrame += bytes;
}

std::string FakeUsbSystem::nextRead(bool* fromReply)
{
    *fromReply = false;
    // While the hold lasts, each read gets a status-only answer and counts the hold down; with
    // holdReplyReads 2, the third read returns the reply.
    if (!_replies.empty() && _replyHold <= 0) {
        *fromReply = true;
        std::string reply = std::move(_replies.front());
        _replies.pop_front();
        // The next queued reply gets its own full hold.
        _replyHold = _replies.empty() ? 0 : holdReplyReads;
        return reply;
    }
    if (!_replies.empty())
        --_replyHold;
    return engine(std::string());
}

// ---- clock -------------------------------------------------------------------

void FakeUsbSystem::sleepUs(int64_t us)
{
    ++sleeps;
    // Zero or negative sleeps are counted but never move the clock.
    if (us > 0)
        _nowUs += us;
    // With a cap of 1000, a 50000 µs sleep advances the clock by 50 ms but waits only 1 ms for
    // real.
    if (realSleepCapUs > 0 && us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us < realSleepCapUs ? us : realSleepCapUs));
    if (onSleep)
        onSleep(us);
}

// ---- udev --------------------------------------------------------------------

UdevNode* FakeUsbSystem::addUdevNode(UdevNode* parent, std::map<std::string, std::string> attributes)
{
    auto node = std::make_unique<UdevNode>();
    node->parent = parent;
    node->attributes = std::move(attributes);
    _udevNodes.push_back(std::move(node));
    return _udevNodes.back().get();
}

void FakeUsbSystem::bindDevnum(dev_t rdev, UdevNode* node)
{
    _devnums[rdev] = node;
}

UdevNode* FakeUsbSystem::addPrinter(const std::string& lpPath, dev_t rdev, const std::string& manufacturer,
                                    const std::string& product, const std::string& vid, const std::string& pid,
                                    const std::string& serial, const std::string& busnum,
                                    const std::string& devnum)
{
    // Each printer gets its own hub node, sharing the device's bus number.
    UdevNode* hub = addUdevNode(nullptr, {{"idVendor", "1d6b"},
                                          {"idProduct", "0002"},
                                          {"manufacturer", "Linux xhci-hcd"},
                                          {"product", "xHCI Host Controller"},
                                          {"busnum", busnum},
                                          {"devnum", "1"}});
    std::map<std::string, std::string> attrs{{"idVendor", vid},          {"idProduct", pid},
                                             {"manufacturer", manufacturer}, {"product", product},
                                             {"serial", serial},         {"busnum", busnum},
                                             {"devnum", devnum}};
    UdevNode* device = addUdevNode(hub, attrs);
    UdevNode* interface = addUdevNode(device, {{"bInterfaceClass", "07"}, {"bInterfaceNumber", "00"}});
    UdevNode* child = addUdevNode(interface, {{"ieee1284_id", "MFG:x;"}});
    // The leaf's dev attribute is fixed whatever rdev is; only bindDevnum ties rdev to this node.
    UdevNode* node = addUdevNode(child, {{"dev", "180:0"}});
    bindDevnum(rdev, node);
    addCharDevice(lpPath, rdev);
    // Returns the USB device, not the leaf that udevFromDevnum finds for rdev.
    return device;
}

udev_device* FakeUsbSystem::udevFromDevnum(char type, dev_t devnum)
{
    if (type != 'c')
        return nullptr;
    auto it = _devnums.find(devnum);
    if (it == _devnums.end())
        return nullptr;
    // Only successful lookups take a reference; udevParent takes none, so udevRefs is lookups
    // minus unrefs of non-null handles.
    ++_udevRefs;
    return asDevice(it->second);
}

udev_device* FakeUsbSystem::udevParent(udev_device* dev)
{
    // The hub's parent is null, which ends an upward walk.
    return dev ? asDevice(asNode(dev)->parent) : nullptr;
}

const char* FakeUsbSystem::udevSysattr(udev_device* dev, const char* name)
{
    if (!dev || !name)
        return nullptr;
    UdevNode* node = asNode(dev);
    auto it = node->attributes.find(name);
    return it == node->attributes.end() ? nullptr : it->second.c_str();
}

void FakeUsbSystem::udevUnref(udev_device* dev)
{
    if (dev)
        --_udevRefs;
}

// ---- installation ------------------------------------------------------------

ScopedUsbSystem::ScopedUsbSystem(tavrel::UsbSystem* sys) : _previous(tavrel::UsbSystem::install(sys)) {}

ScopedUsbSystem::~ScopedUsbSystem()
{
    // Restores whatever was installed before, so nested scopes must end in reverse order of
    // creation.
    tavrel::UsbSystem::install(_previous);
}

FakePrintQueues::FakePrintQueues() : _previous(tavrel::UsbPrintQueues::install(this)) {}

FakePrintQueues::~FakePrintQueues()
{
    tavrel::UsbPrintQueues::install(_previous);
}

std::string FakePrintQueues::findName(const std::string& uri)
{
    // An unknown URI gives the empty name.
    auto it = queueByUri.find(uri);
    return it == queueByUri.end() ? std::string() : it->second;
}

bool FakePrintQueues::hasRunningJob(const std::string& queue)
{
    ++runningJobQueries;
    // A queue is printing only while its name is in printing; every query is counted.
    return printing.count(queue) != 0;
}

} // namespace tavtest::usb
