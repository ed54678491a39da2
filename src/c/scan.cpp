// Exported scan functions: the card scanner of a handle's printer through
// its current scan session, made on first use.
//
// Each function logs its call first (some under a shorter name than their
// own), then checks its pointers, then makes sure the handle has a scan
// session; without one it answers -1 (tavrel_scan_get_option: 0). No -6 and
// no -60 here.
#include "tavrel/tavrel_scan.h"

#include "logging/LogSite.h"
#include "src/com/Context.h"
#include "src/print/ScanSession.h"
#include "src/tavrel_p.h"

#include <string>

TAVREL_LOG_SOURCE("../../src/c/scan")

using tavrel::Connect;
using tavrel::Context;
using tavrel::ExitForm;
using tavrel::Frame;
using tavrel::ScanSession;

namespace {

/// The frame of a function that works on the scan session: the failure
/// result -1 until the session answers.
Frame& onSession(Frame& frame)
{
    return frame.connect(Connect::ScanSession).preset(TAVREL_RC_EUNDEFINED).failure(TAVREL_RC_EUNDEFINED);
}

int result(bool ok)
{
    return ok ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED;
}

} // namespace

extern "C" const char* tavrel_scan_get_library_path(void)
{
    return tavrel::guarded(static_cast<const char*>(""), [] {
        TAV_LOG_DEBUG << "tavrel_scan_get_library_path()";
        return tavrel::SkarnelScanSession::libraryPath().c_str();
    });
}

extern "C" int tavrel_scan_set_library_path(const char* path)
{
    return TAVREL_FRAME()
        .arg("path", path)
        .connect(Connect::None)
        .failure(TAVREL_RC_EUNDEFINED)
        .run([&] { return result(path && tavrel::SkarnelScanSession::setLibraryPath(path)); });
}

extern "C" int tavrel_scan_init(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx)
        .preset(TAVREL_RC_EUNDEFINED)
        .failure(TAVREL_RC_EUNDEFINED)
        .run([](Context& c) { return result(c.renewScanSession() != nullptr); });
}

extern "C" int tavrel_scan_get_option(tavrel_t* ctx, int key, int* value)
{
    Frame frame(kLogSource, __LINE__, "tavrel_scan_get", ctx);
    return onSession(frame.arg("key", key).arg("value", tavrel::ptr(value)))
        .preset(0)
        .failure(0)
        .require(value != nullptr)
        .run([&](ScanSession& s) {
            const auto k = static_cast<tavrel_scan_opt_e>(key);
            if (!s.hasOption(k))
                return 0;
            *value = s.option(k);
            TAV_LOG_DEBUG << "tavrel_scan_get() => *value=" << *value;
            return 1;
        });
}

extern "C" int tavrel_scan_set_option(tavrel_t* ctx, int key, int value)
{
    return onSession(Frame(kLogSource, __LINE__, "tavrel_scan_set", ctx).arg("key", key).arg("value", value))
        .run([&](ScanSession& s) { return result(s.setOption(static_cast<tavrel_scan_opt_e>(key), value)); });
}

extern "C" int tavrel_scan_command(tavrel_t* ctx, const unsigned char* cmd, size_t cmdSize, unsigned char* reply,
                                   size_t replyMaxSize)
{
    // A null reply, a reply of no byte and a null command of some length are
    // refused before anything is sent.
    const bool valid = reply != nullptr && replyMaxSize > 0 && (cmd != nullptr || cmdSize == 0);
    Frame frame = TAVREL_FRAME();
    frame.handle(ctx)
        .arg("cmd", tavrel::ptr(cmd))
        .arg("cmdSize", cmdSize)
        .arg("reply", tavrel::ptr(reply))
        .arg("replyMaxSize", replyMaxSize)
        .enter();
    if (valid && cmd != nullptr && frame.logging()) {
        tavrel::guarded([&] {
            tavcore::LogMessage("LibTavrel", frame.priority(), kLogSource, __LINE__).dump("cmd=", cmd, cmdSize);
        });
    }
    return onSession(frame).require(valid).run([&](ScanSession& s) {
        const int rc = s.sendCommand(reinterpret_cast<const char*>(cmd), cmdSize, reinterpret_cast<char*>(reply),
                                     replyMaxSize);
        if (rc >= 0 && frame.logging())
            tavcore::LogMessage("LibTavrel", frame.priority(), kLogSource, __LINE__)
                .dump("tavrel_scan_command() => reply=", reply, static_cast<std::size_t>(rc));
        return rc;
    });
}

extern "C" int tavrel_scan_acquire(tavrel_t* ctx)
{
    return onSession(TAVREL_FRAME(ctx).exit(ExitForm::Single)).run([](ScanSession& s) {
        return result(s.acquireImage());
    });
}

extern "C" int tavrel_scan_get_image(tavrel_t* ctx, int type, char* buffer, size_t* size)
{
    return onSession(
               TAVREL_FRAME(ctx).arg("type", type).arg("buffer", tavrel::ptr(buffer)).arg("size", tavrel::ptr(size)))
        .run([&](ScanSession& s) { return result(s.image(static_cast<tavrel_scan_image_e>(type), buffer, size)); });
}

extern "C" int tavrel_scan_save_image(tavrel_t* ctx, int type, const char* path)
{
    return onSession(TAVREL_FRAME(ctx).arg("type", type).arg("path", path))
        .require(path != nullptr)
        .run([&](ScanSession& s) { return result(s.saveImage(static_cast<tavrel_scan_image_e>(type), path)); });
}

extern "C" int tavrel_scan_firmware_update(tavrel_t* ctx, const char* path)
{
    return onSession(TAVREL_FRAME(ctx).arg("path", path))
        .require(path != nullptr)
        .run([&](ScanSession& s) { return result(s.firmwareUpdate(path)); });
}
