// Exported status functions: reading the printer's status into the plain
// record, testing its flags, and its text form.
#include "tavrel/tavrel_status.h"

#include "logging/LogSite.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/com/HardwareStatus.h"
#include "src/tavrel_p.h"
#include "tavrel/tavrel_rc.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

TAVREL_LOG_SOURCE("../../src/c/status")

using tavrel::Connection;
using tavrel::Context;
using tavrel::ExitForm;
using tavrel::HardwareStatus;
using tavrel::TavHwStatus;

// The record is part of the library's binary interface.
static_assert(sizeof(tavrel_status_s) == 36, "tavrel_status_s is 36 bytes");
// Eight 4-byte words fill bytes 0 to 31 and the 4-byte session id takes bytes 32 to 35, which
// gives the 36 asserted above.
static_assert(offsetof(tavrel_status_s, sid) == 32, "the session id follows the eight words");

namespace {

/// Reads the status with `mode` into `status`; the record changes only when
/// the read answers 0.
int readInto(Connection& connection, tavrel_status_s* status, Connection::StatusMode mode)
{
    TavHwStatus read;
    const int rc = connection.getStatus(&read, mode);
    if (rc == 0)
        read.copyTo(status);
    return rc;
}

/// Single-bit mask of an extension word to the flag id of that bit: 32 entries.
using MaskMap = std::map<uint32_t, tavrel_flag_e>;

// Every flag position is scanned and those on `word` are kept, keyed by the bit's mask: a flag at
// bit 3 gives key 8. If two ids share one bit, emplace keeps the lower id.
MaskMap buildMaskMap(HardwareStatus::Word word)
{
    MaskMap map;
    for (int id = 0; id < TAVREL_FLAG_COUNT; ++id) {
        const tavrel::FlagPosition& at = tavrel::kFlagPositions[static_cast<std::size_t>(id)];
        if (at.word == word)
            map.emplace(uint32_t{1} << at.bit, static_cast<tavrel_flag_e>(id));
    }
    return map;
}

/// The map of one extension word (1 to 4), filled on its first use.
const MaskMap& maskMap(int extension)
{
    // Any extension outside 1 to 3 falls to the EX4 map; the exported callers pass only 1 to 4.
    switch (extension) {
    case 1: {
        // Never destroyed, like every static object of this file: threads may still use them while the process exits.
        static const auto& ex1 = *new const MaskMap(buildMaskMap(HardwareStatus::EX1));
        return ex1;
    }
    case 2: {
        static const auto& ex2 = *new const MaskMap(buildMaskMap(HardwareStatus::EX2));
        return ex2;
    }
    case 3: {
        static const auto& ex3 = *new const MaskMap(buildMaskMap(HardwareStatus::EX3));
        return ex3;
    }
    default: {
        static const auto& ex4 = *new const MaskMap(buildMaskMap(HardwareStatus::EX4));
        return ex4;
    }
    }
}

int isOnExtension(const char* function, int extension, const tavrel_status_s* status, int mask)
{
    const MaskMap& map = maskMap(extension);
    // Only an exact single-bit mask known on that word matches. A mask of 0, a combination such as
    // 0x3, or a bit no flag uses all miss and return 0, the same answer as a flag that is off.
    const auto it = map.find(static_cast<uint32_t>(mask));
    if (it == map.end()) {
        TAV_LOG_ERROR << "Error: " << function << "() called with unknown value";
        return 0;
    }
    // The mask is turned into a flag id and checked through tavrel_status_is_on, which also
    // handles a null status.
    return tavrel_status_is_on(status, it->second);
}

} // namespace

extern "C" int tavrel_status_enable(tavrel_t* ctx)
{
    return TAVREL_FRAME(ctx).exit(ExitForm::ResultName).run([](Connection& c) { return c.statusEnable(); });
}

extern "C" int tavrel_status(tavrel_t* ctx, tavrel_status_s* status)
{
    return TAVREL_FRAME_TRACE(ctx)
        .arg("status", tavrel::ptr(status))
        .exit(ExitForm::ResultName)
        .run([&](Connection& c) {
            // A null record returns TAVREL_RC_PRINTER_ENOCOM without reading from the printer.
            if (status == nullptr)
                return static_cast<int>(TAVREL_RC_PRINTER_ENOCOM);
            return readInto(c, status, Connection::STATUS_READ);
        });
}

extern "C" int tavrel_status_send_request(tavrel_t* ctx, tavrel_status_s* status)
{
    return TAVREL_FRAME(ctx)
        .arg("status", tavrel::ptr(status))
        .exit(ExitForm::ResultName)
        .connect(tavrel::Connect::None)
        .run([&](Context& c) {
            // This is checked first, so with session management enabled no connection is attempted
            // and the record is left as it is.
            if (tavrel_get_session_management(ctx)) {
                TAV_LOG_ERROR << "Error: can't call tavrel_status_send_request() with session management enabled";
                return static_cast<int>(TAVREL_RC_SESSION_ENABLED);
            }
            // The order short-circuits: a null record returns before _tavrel_ensure_connected is
            // tried.
            if (status == nullptr || !_tavrel_ensure_connected(ctx) || c.connection() == nullptr)
                return static_cast<int>(TAVREL_RC_PRINTER_ENOCOM);
            return readInto(*c.connection(), status, Connection::STATUS_REQUEST);
        });
}

extern "C" int tavrel_status_get_sid(const tavrel_status_s* status)
{
    return tavrel::guarded(0, [&] {
        if (status == nullptr) {
            TAV_LOG_ERROR << "Error: tavrel_status_get_sid() status param is NULL";
            return 0;
        }
        TAV_LOG_DEBUG << "tavrel_status_get_sid(status=" << static_cast<const void*>(status)
                      << ") => " << status->sid;
        // The stored sid is cast to int for the C return.
        return static_cast<int>(status->sid);
    });
}

extern "C" int tavrel_status_is_on(const tavrel_status_s* status, tavrel_flag_e flag)
{
    return tavrel::guarded(0, [&] {
        if (status == nullptr) {
            TAV_LOG_ERROR << "Error: tavrel_status_is_on() status param is NULL";
            return 0;
        }
        // A C caller may pass any int: read it as one, never as the enumeration.
        int id = 0;
        static_assert(sizeof id == sizeof flag);
        std::memcpy(&id, &flag, sizeof id);
        // Ids outside 0 to TAVREL_FLAG_COUNT-1 answer 0, as an unset flag does.
        if (id < 0 || id >= TAVREL_FLAG_COUNT)
            return 0;
        // The record is wrapped in a TavHwStatus to look the flag up.
        return TavHwStatus(*status).isOn(static_cast<tavrel_flag_e>(id)) ? 1 : 0;
    });
}

extern "C" int tavrel_status_is_on_cfg(const tavrel_status_s* status, tavrel_flag_e flag)
{
    // The cfg, inf, war and err forms all forward unchanged, so each accepts a flag id from any
    // group.
    return tavrel_status_is_on(status, flag);
}

extern "C" int tavrel_status_is_on_inf(const tavrel_status_s* status, tavrel_flag_e flag)
{
    return tavrel_status_is_on(status, flag);
}

extern "C" int tavrel_status_is_on_war(const tavrel_status_s* status, tavrel_flag_e flag)
{
    return tavrel_status_is_on(status, flag);
}

extern "C" int tavrel_status_is_on_err(const tavrel_status_s* status, tavrel_flag_e flag)
{
    return tavrel_status_is_on(status, flag);
}

extern "C" int tavrel_status_is_on_ex1(const tavrel_status_s* status, tavrel_ex1_flag_e mask)
{
    // Extensions 1 to 4 each use their own mask map, and ex2 to ex4 below follow the same pattern.
    return tavrel::guarded(0, [&] { return isOnExtension("tavrel_status_is_on_ex1", 1, status, mask); });
}

extern "C" int tavrel_status_is_on_ex2(const tavrel_status_s* status, tavrel_ex2_flag_e mask)
{
    return tavrel::guarded(0, [&] { return isOnExtension("tavrel_status_is_on_ex2", 2, status, mask); });
}

extern "C" int tavrel_status_is_on_ex3(const tavrel_status_s* status, tavrel_ex3_flag_e mask)
{
    return tavrel::guarded(0, [&] { return isOnExtension("tavrel_status_is_on_ex3", 3, status, mask); });
}

extern "C" int tavrel_status_is_on_ex4(const tavrel_status_s* status, tavrel_ex4_flag_e mask)
{
    return tavrel::guarded(0, [&] { return isOnExtension("tavrel_status_is_on_ex4", 4, status, mask); });
}

extern "C" int64_t tavrel_status_to_string(const tavrel_status_s* status, char* buffer, size_t size)
{
    return tavrel::guarded(int64_t{0}, [&]() -> int64_t {
        if (status == nullptr) {
            TAV_LOG_ERROR << "Error: tavrel_status_to_string() status param is NULL";
            return 0;
        }
        const std::string text = TavHwStatus(*status).toString(true);
        const auto length = static_cast<int64_t>(text.size());
        // This is the size query: with no buffer or a size of 0, the return is the number of bytes
        // needed including the terminator, for example 40 for a 39-character text.
        if (buffer == nullptr || size == 0)
            return length + 1;
        // snprintf truncates to size-1 characters and always ends with a NUL, so with size 10 and
        // a 39-character text, nine characters are written.
        std::snprintf(buffer, size, "%s", text.c_str());
        // A filled buffer returns the length without the terminator, one less than the query form,
        // so a return of size or more means the text was cut: for example, 39 for size 10.
        return length;
    });
}

extern "C" int tavrel_status_from_string(const char* text, tavrel_status_s* status)
{
    return tavrel::guarded(0, [&] {
        if (text == nullptr) {
            TAV_LOG_ERROR << "Error: tavrel_status_from_string() text param is NULL";
            return 0;
        }
        TavHwStatus read;
        // The text is parsed before the null check on status, and either failure returns 0 with
        // the record unchanged.
        if (!read.setString(text) || status == nullptr)
            return 0;
        read.copyTo(status);
        return 1;
    });
}
