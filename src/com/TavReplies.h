// Shared pieces of the main family's printer commands: how replies are read
// (OK, error, decimal value), the rule for commands whose reply must be OK,
// the feature gate (an optional feature's status flag), sending a command into
// a string, the key-value reply parser, the reply-to-code tables of the
// magnetic and card-move commands, and the letters of the bezel behaviours
// and feeders.
//
// Commands are given without framing (the transport adds ESC and CR) and go
// through `Connection::sendCommand`, which holds a printer session around
// the exchange. Its result is the reply's length (1 or more) or a negative
// code; the reply text is trimmed and NUL-terminated.
#pragma once

#include "tavrel/tavrel_flags.h"
#include "tavrel/tavrel_printer_types.h"

#include <cstddef>
#include <map>
#include <string>

namespace tavrel {

class Connection;

namespace tavreply {

/// Time-out of a command when its operation gives none (milliseconds).
inline constexpr int kCommandTimeoutMs = 30000;

/// The reply is exactly "OK".
bool isOk(const char* reply);
/// The reply begins with "ERR".
bool isError(const char* reply);
/// The reply read as a decimal integer the way strtol reads it (leading white
/// space and a sign allowed, no digits give 0).
long decimalValue(const char* reply);
/// Whether the reply starts, after white space and a sign, with a digit (a
/// reply without one has no decimal value of its own).
bool hasDecimalValue(const char* reply);

/// The result of a command whose reply must be OK: the exchange's result
/// unchanged when it is 0 or below, 0 for "OK", -61 for any other reply.
int mustBeOk(int exchangeRc, const char* reply);

/// Sends `command` (reply capacity `capacity`, `timeoutMs`) and applies the
/// "must be OK" rule.
int sendMustBeOk(Connection& connection, const char* command, std::size_t capacity,
                 int timeoutMs = kCommandTimeoutMs);

/// The feature gate of an optional feature: reads the status (internal mode)
/// and answers -5 (TAVREL_RC_EUNSUPPORTED) when the read succeeded and `flag`
/// is off; 0 when the command may be sent (also when the read failed). The
/// read's own result is stored in `*statusRc` when given.
int featureGate(Connection& connection, tavrel_flag_e flag, int* statusRc = nullptr);

/// Sends `command` (capacity 32, 30000 ms); stores the exchange's result in
/// `*rc` and, when it is above 0, the reply in `*out`.
void sendCommandToString(Connection& connection, std::string* out, int* rc, const char* command);

/// Reads a reply of "key value" lines: split at each "\n", trim each piece,
/// search it for "([^\s:]+)[\s:]+(.*)" (ECMAScript) and store group 1 as key
/// and group 2 as value (a later key overwrites). True when `values` holds at
/// least one entry afterwards. A null reply or map answers false.
bool parseKeyValueReply(const char* reply, std::map<std::string, std::string>* values);

/// Return codes of the magnetic commands' replies; -1 for a reply not listed.
int magReplyToRc(const char* reply);
/// Return codes of the card-move and tray commands' replies; -1 for a reply not listed.
int cardMoveReplyToRc(const char* reply);

/// The letter sent for each bezel behaviour (1 "R", 2 "N", 3 "D").
const std::map<tavrel_bezel_behavior_e, std::string>& bezelBehaviorCodes();
/// The letter sent for each feeder (1 "A" to 4 "D").
const std::map<tavrel_feeder_e, std::string>& feederCodes();

} // namespace tavreply

} // namespace tavrel
