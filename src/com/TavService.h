// Client of the local supervision service: JSON-RPC 2.0 requests over a
// Unix-domain stream socket (one connection per request), printer events,
// service control and the binary resource exchange.
#pragma once

#include "src/com/DeviceBrand.h"
#include "tavrel/tavrel_service.h"

#include <Poco/Any.h>
#include <Poco/JSON/Object.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavcore {

/// Request record of the resource exchange; sent whole, followed by
/// `dataSize` bytes of data. The first 444 bytes belong to the service.
struct ResourceRequest {
    unsigned char fields[444];
    uint32_t dataSize;
};
static_assert(sizeof(ResourceRequest) == 448, "resource request record is 448 bytes");

/// Reply record of the resource exchange, followed by `dataSize` bytes of data.
struct ResourceReply {
    int32_t returnCode;
    char resourceId[220];
    uint32_t dataSize;
};
static_assert(sizeof(ResourceReply) == 228, "resource reply record is 228 bytes");

} // namespace tavcore

namespace tavrel {

class Device;

class TavService {
public:
    /// The client of brand 3.
    TavService();
    explicit TavService(Brand brand);
    explicit TavService(Device device);
    TavService(const TavService& other);
    TavService& operator=(const TavService& other);
    virtual ~TavService();

    /// The process-wide client of the exported service functions (brand 3),
    /// created on first use and never destroyed.
    static TavService* getSharedInstance();

    const std::string& name() const { return _name; }
    const std::string& url() const { return _url; }
    void setUrl(const std::string& url);
    /// Name and socket path from the brand; the version cache is kept.
    void initFromBrand(Brand brand);
    /// The socket path of a service address: always empty (a path is only
    /// ever given through setUrl).
    static std::string urlFromSrvAddress(const std::string& address);
    /// The socket path with every "Server" replaced by "ServerResources".
    std::string resourcesUrl() const;

    // Requests. `paramTypes` has one character per parameter; the variadic
    // arguments hold per character a key (NUL-terminated text) and a value:
    // a NUL-terminated text for 's', an int for any other character. A null
    // `paramTypes` sends no parameters. `hideResult` selects the request id
    // "2", whose text result is hidden in the logs and dumps. A time-out of 0
    // stands for 30000 ms. Result: 0, -1 (no usable reply, or an error without
    // a negative code) or the service's negative error code.
    int sendRequest(Poco::Any* result, const std::string& method, bool hideResult, const char* paramTypes, ...) const;
    int sendRequest(int timeoutMs, Poco::Any* result, const std::string& method, bool hideResult,
                    const char* paramTypes, ...) const;
    int sendRequest(std::string* result, const std::string& method, bool hideResult, const char* paramTypes,
                    ...) const;
    int sendRequest(int timeoutMs, std::string* result, const std::string& method, bool hideResult,
                    const char* paramTypes, ...) const;
    /// The holder receives a Poco::JSON::Object::Ptr for an object result,
    /// else the result's text.
    int sendRequest(Poco::Any* result, const std::string& method, bool hideResult, const char* paramTypes,
                    va_list args, int timeoutMs) const;
    /// A text result is moved into `*result`; an object result leaves it unchanged.
    int sendRequest(std::string* result, const std::string& method, bool hideResult, const char* paramTypes,
                    va_list args, int timeoutMs) const;

    bool sendRawRequest(const Poco::JSON::Object& request, Poco::JSON::Object* reply, int timeoutMs) const;
    bool sendRawRequest(const std::string& requestText, Poco::JSON::Object* reply, int timeoutMs) const;
    bool parse(const std::string& text, Poco::JSON::Object* reply) const;
    /// The outcome of a parsed reply: an "error" gives its negative code (or
    /// -1), a "result" gives 0 with the result in `*result` (an object as its
    /// pointer, anything else as text); -1 without either.
    int readReply(const Poco::JSON::Object& reply, Poco::Any* result, const std::string& method) const;
    void _logRequestResponse(Poco::JSON::Object reply) const;
    void _logToFile(const std::string& text, bool isReply) const;

    /// The binary resource exchange on resourcesUrl().
    bool sendRequest(const tavcore::ResourceRequest& request, tavcore::ResourceReply& reply,
                     const unsigned char* data, std::vector<unsigned char>* replyData, int timeoutMs) const;

    bool isRunning() const;
    bool start();
    bool stop();
    bool restart();

    /// The service version split at '.'; asked once, kept after the first success.
    const std::vector<std::string>& getVersion() const;

    /// The bit set of the actions the printer's current event allows, with
    /// the event text in `*event`; -10004 with "NONE" when there is no event.
    int getPrinterEvent(const std::string& device, std::string* event) const;
    /// An event reply other than "NONE" ("EVENT:ACTION,ACTION..."): the bit
    /// set of its actions with the event text in `*event`; -10001 for a reply
    /// without ':' or with an unknown action.
    static int eventActions(const std::string& reply, std::string* event);
    int setPrinterEvent(const std::string& device, const std::string& event, tavrel_service_action_e action) const;

    /// How start and stop reach the service manager: the privilege-escalation
    /// program (an absolute path) and the longest wait for it to end.
    struct Escalation {
        std::string program = "/usr/bin/pkexec";
        int maxWaitMs = 120000;
    };
    static Escalation escalation();
    /// Replaces the escalation program (tests); false for a relative path.
    static bool setEscalation(const Escalation& escalation);
    /// Runs `program` with `args` and a clean environment, without a shell;
    /// its exit status, or -1 when it could not run, was killed or did not end
    /// within `maxWaitMs` (then it is killed).
    static int launchProcess(const std::string& program, const std::vector<std::string>& args, int maxWaitMs);
    /// Whether `name` can be a service manager unit name.
    static bool isValidUnitName(const std::string& name);

protected:
    /// Replaces the service name (brands give none; for derived clients).
    void setName(const std::string& name);

private:
    std::string nameCopy() const;
    std::string urlCopy() const;
    bool control(const char* verb);
    int openChecked(const std::string& path, const std::string& name, const char* operation) const;

    std::string _name;
    std::string _url;
    mutable std::vector<std::string> _versionParts;
    mutable std::atomic<bool> _versionKnown{false};
    mutable std::mutex _mutex;        // _name and _url
    mutable std::mutex _versionMutex; // filling the version cache
};

/// `text` with the first "base64:" payload cut to six characters and "[..]".
std::string truncateBase64Data(const std::string& text);

} // namespace tavrel
