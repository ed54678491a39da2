// What the local supervision service answers: the JSON-RPC reply text and the
// outcome a request takes from it, a printer-event text and its actions, a
// printer-state text, and the shortening of "base64:" data for the log.
#include "fuzz/FuzzTarget.h"
#include "logging/StringUtils.h"
#include "src/EnumMaps.h"
#include "src/PrinterStates.h"
#include "src/Utils.h"
#include "src/com/TavService.h"
#include "tavrel/tavrel_rc.h"

#include <Poco/Any.h>
#include <Poco/JSON/Object.h>

#include <string>

using tavrel::TavService;

namespace {

void jsonReply(const TavService& service, const std::string& text)
{
    Poco::JSON::Object reply;
    reply.set("untouched", true);
    if (!service.parse(text, &reply)) {
        FUZZ_CHECK(reply.has("untouched")); // a failed parse leaves the reply alone
        return;
    }
    Poco::Any result = std::string("untouched");
    const int rc = service.readReply(reply, &result, "KORB.GetParam");
    if (reply.has("error")) {
        FUZZ_CHECK(rc < 0);
    } else {
        FUZZ_CHECK_EQ(rc, reply.has("result") ? TAVREL_RC_OK : TAVREL_RC_EUNDEFINED);
    }
    if (rc != TAVREL_RC_OK) {
        FUZZ_CHECK(Poco::AnyCast<std::string>(&result) && Poco::AnyCast<std::string>(result) == "untouched");
        return;
    }
    const Poco::Dynamic::Var value = reply.get("result");
    if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
        FUZZ_CHECK(Poco::AnyCast<Poco::JSON::Object::Ptr>(&result) != nullptr);
    } else {
        FUZZ_CHECK(Poco::AnyCast<std::string>(&result) != nullptr);
        if (value.isString())
            FUZZ_CHECK_EQ(Poco::AnyCast<std::string>(result), value.extract<std::string>());
    }
}

void eventText(const std::string& text)
{
    std::string event = "untouched";
    const int actions = TavService::eventActions(text, &event);
    if (actions < 0) {
        FUZZ_CHECK_EQ(actions, TAVREL_RC_SVC_EREPLY);
        return;
    }
    FUZZ_CHECK_EQ(event, text.substr(0, text.find(':')));
    // Only known action bits; written back by their names, they read the same.
    std::string names;
    int known = 0;
    for (const auto& [name, bit] : tavrel::EnumMaps::getServiceActionFromStr()) {
        known |= static_cast<int>(bit);
        if ((actions & static_cast<int>(bit)) != 0)
            names += (names.empty() ? "" : ",") + name;
    }
    FUZZ_CHECK_EQ(actions & ~known, 0);
    if (!names.empty()) {
        std::string eventAgain;
        FUZZ_CHECK_EQ(TavService::eventActions(event + ":" + names, &eventAgain), actions);
        FUZZ_CHECK_EQ(eventAgain, event);
    }
}

void stateText(const std::string& text)
{
    // "MAJOR,MINOR", as the service's state reply is read.
    const std::vector<std::string> pieces = tavcore::StringUtils::split(text, ',');
    if (pieces.size() != 2)
        return;
    const MajorState major = tavrel::Utils::majorFromString(pieces[0].c_str());
    const MinorState minor = tavrel::Utils::minorFromString(pieces[1].c_str());
    FUZZ_CHECK(static_cast<std::size_t>(major) < tavrel::kMajorStateCount);
    FUZZ_CHECK(static_cast<std::size_t>(minor) < tavrel::kMinorStateCount);
    FUZZ_CHECK_EQ(tavrel::Utils::majorFromString(tavrel::Utils::majorToString(major)), major);
    FUZZ_CHECK_EQ(tavrel::Utils::minorFromString(tavrel::Utils::minorToString(minor)), minor);
}

void base64Shortened(const std::string& text)
{
    const std::string shown = tavrel::truncateBase64Data(text);
    const std::size_t marker = text.find("base64:");
    if (marker == std::string::npos || shown == text)
        return;
    // The payload is cut to six characters and "[..]"; the rest stays.
    const std::size_t kept = marker + 7 + 6;
    FUZZ_CHECK_EQ(shown.substr(0, kept), text.substr(0, kept));
    FUZZ_CHECK_EQ(shown.substr(kept, 4), std::string("[..]"));
    FUZZ_CHECK_EQ(shown.substr(kept + 4), text.substr(text.find('"', marker + 7)));
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    static const TavService service;
    const std::string text(reinterpret_cast<const char*>(data), size);
    jsonReply(service, text);
    eventText(text);
    stateText(text);
    base64Shortened(text);
}
