// Exported functions of the smart-card encoder. No printer connection drives
// the encoder: once the connection is open, each answers the connection's -5.
#include "tavrel/tavrel_pcsc.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/tavrel_p.h"

TAVREL_LOG_SOURCE("../../src/c/pcsc")

using tavrel::Connection;
using tavrel::Context;
using tavrel::ExitForm;

namespace {

// The handle's default time-out; the library's default for a null handle
// (whose call answers its preset anyway).
int contextTimeout(tavrel_t* ctx)
{
    const Context* c = Context::fromHandle(ctx);
    // Read before any frame is built, so the untimed wait functions pass a number down even for a
    // handle that will not connect.
    return c ? c->timeout() : Context::kDefaultTimeoutMs;
}

/// A wait on the card of encoder `uid` (present or absent, by `wait`).
int waitCard(tavrel::Frame&& frame, unsigned short uid, int timeoutMs,
             int (Connection::*wait)(unsigned short, int))
{
    // One body serves both waits: `wait` is a member pointer such as &Connection::waitCardPresent,
    // called on the frame's connection with the same uid and timeout. The frame is taken by
    // rvalue, so the caller's temporary TAVREL_FRAME(ctx) can be passed straight in.
    return frame.arg("uid", uid).arg("timeout_ms", timeoutMs).exit(ExitForm::Result).run([&](Connection& c) {
        return (c.*wait)(uid, timeoutMs);
    });
}

} // namespace

extern "C" int tavrel_pcsc_list(tavrel_t* ctx, tavrel_pcsc_encoder_s* encoders, size_t max_size)
{
    // The body gets the Context rather than the Connection, so it reads the handle's timeout at
    // call time; encoders and max_size go to the connection unchanged.
    return TAVREL_FRAME(ctx)
        .arg("encoders", tavrel::ptr(encoders))
        .arg("max_size", max_size)
        .exit(ExitForm::Result)
        .run([&](Context& c) { return c.connection()->getPCSCList(encoders, max_size, c.timeout()); });
}

extern "C" int tavrel_pcsc_status(tavrel_t* ctx, tavrel_pcsc_status_s* status, size_t max_size)
{
    // Same shape as the list: the status buffer and its bound pass through, and the pointer is
    // logged as an address only.
    return TAVREL_FRAME(ctx)
        .arg("status", tavrel::ptr(status))
        .arg("max_size", max_size)
        .exit(ExitForm::Result)
        .run([&](Context& c) { return c.connection()->getPCSCStatus(status, max_size, c.timeout()); });
}

extern "C" int tavrel_pcsc_encoder_status(tavrel_t* ctx, unsigned short uid, tavrel_pcsc_status_s* status)
{
    // The status of one encoder, chosen by uid.
    return TAVREL_FRAME(ctx)
        .arg("uid", uid)
        .arg("status", tavrel::ptr(status))
        .exit(ExitForm::Result)
        .run([&](Context& c) { return c.connection()->getPCSCEncoderStatus(uid, status, c.timeout()); });
}

extern "C" int tavrel_pcsc_read_atr(tavrel_t* ctx, unsigned short uid, char (*atr)[33])
{
    // The parameter's type fixes the buffer at 33 chars for the connection to fill.
    return TAVREL_FRAME(ctx)
        .arg("uid", uid)
        .arg("atr", tavrel::ptr(atr))
        .exit(ExitForm::Result)
        .run([&](Context& c) { return c.connection()->getPCSCAtr(uid, atr, c.timeout()); });
}

extern "C" int tavrel_pcsc_wait_card_presentt(tavrel_t* ctx, unsigned short uid, int timeout_ms)
{
    // The waits take an explicit timeout; every other function here uses the handle's.
    return waitCard(TAVREL_FRAME(ctx), uid, timeout_ms, &Connection::waitCardPresent);
}

extern "C" int tavrel_pcsc_wait_card_present(tavrel_t* ctx, unsigned short uid)
{
    // The untimed form resolves the handle's timeout first, then takes the same path.
    return tavrel_pcsc_wait_card_presentt(ctx, uid, contextTimeout(ctx));
}

extern "C" int tavrel_pcsc_wait_card_absentt(tavrel_t* ctx, unsigned short uid, int timeout_ms)
{
    // Same as the present wait, with the absent-card member of Connection.
    return waitCard(TAVREL_FRAME(ctx), uid, timeout_ms, &Connection::waitCardAbsent);
}

extern "C" int tavrel_pcsc_wait_card_absent(tavrel_t* ctx, unsigned short uid)
{
    return tavrel_pcsc_wait_card_absentt(ctx, uid, contextTimeout(ctx));
}

extern "C" int tavrel_pcsc_connect(tavrel_t* ctx, unsigned short uid, tavrel_pcsc_protocol_e protocol)
{
    // uid and protocol are logged and forwarded as given.
    return TAVREL_FRAME(ctx)
        .arg("uid", uid)
        .arg("protocol", protocol)
        .exit(ExitForm::Result)
        .run([&](Context& c) { return c.connection()->connectPCSC(uid, protocol, c.timeout()); });
}

extern "C" int tavrel_pcsc_send_apdu(tavrel_t* ctx, unsigned short uid, char* apdu, size_t apdu_size,
                                     char* apdu_reply, size_t reply_max_size)
{
    // The command and reply buffers are logged as addresses, never their bytes; apdu_size and
    // reply_max_size bound them for the connection.
    return TAVREL_FRAME(ctx)
        .arg("uid", uid)
        .arg("apdu", tavrel::ptr(apdu))
        .arg("apdu_size", apdu_size)
        .arg("apdu_reply", tavrel::ptr(apdu_reply))
        .arg("reply_max_size", reply_max_size)
        .exit(ExitForm::Result)
        .run([&](Context& c) {
            return c.connection()->sendPCSCApdu(uid, apdu, apdu_size, apdu_reply, reply_max_size, c.timeout());
        });
}

extern "C" int tavrel_pcsc_disconnect(tavrel_t* ctx, unsigned short uid, tavrel_pcsc_disposition_e disposition)
{
    // The disposition is forwarded unchanged.
    return TAVREL_FRAME(ctx)
        .arg("uid", uid)
        .arg("disposition", disposition)
        .exit(ExitForm::Result)
        .run([&](Context& c) { return c.connection()->disconnectPCSC(uid, disposition, c.timeout()); });
}
