// Exported printer-state functions.
#include "tavrel/tavrel_state.h"

#include "logging/LogSite.h"
#include "src/Utils.h"
#include "src/com/Connection.h"
#include "src/com/Context.h"
#include "src/tavrel_p.h"
#include "tavrel/tavrel_rc.h"

TAVREL_LOG_SOURCE("../../src/c/state")

extern "C" const char* tavrel_get_major_string(int major)
{
    // The int is cast to MajorState without a range check, and the text comes from
    // tavrel::Utils::majorToString.
    return tavrel::Utils::majorToString(static_cast<MajorState>(major));
}

extern "C" const char* tavrel_get_minor_string(int minor)
{
    return tavrel::Utils::minorToString(static_cast<MinorState>(minor));
}

extern "C" int tavrel_get_state(tavrel_t* ctx, int* major, int* minor)
{
    return tavrel::guarded(static_cast<int>(TAVREL_RC_EINTERNAL), [&] {
        // This stays TAVREL_RC_EUNDEFINED when the handle is null or has no connection, and in
        // that case major and minor are neither checked nor touched.
        int rc = TAVREL_RC_EUNDEFINED;
        tavrel::Context* context = ctx ? tavrel::Context::fromHandle(ctx) : nullptr;
        tavrel::Connection* connection = context ? context->connection() : nullptr;
        if (connection != nullptr && (major == nullptr || minor == nullptr)) {
            rc = TAVREL_RC_EPARAMS;
        } else if (connection != nullptr) {
            // The result of open() is not checked, so the code returned is the one from getState.
            connection->open();
            // The connection may leave a state unwritten: the caller's value stands.
            auto majorState = static_cast<MajorState>(*major);
            auto minorState = static_cast<MinorState>(*minor);
            // Both outputs are written back whatever getState returns, so on failure they hold
            // either the caller's values or what the connection wrote.
            rc = connection->getState(&majorState, &minorState);
            *major = majorState;
            *minor = minorState;
            TAV_LOG_TRACE << "tavrel_get_state(ctx=" << static_cast<const void*>(ctx) << ") => major=" << *major
                          << ", minor=" << *minor;
        }
        // This is logged for every outcome, including the undefined and parameter-error codes.
        TAV_LOG_TRACE << "tavrel_get_state(ctx=" << static_cast<const void*>(ctx) << ") => "
                      << tavrel_get_error_name(rc);
        return rc;
    });
}
