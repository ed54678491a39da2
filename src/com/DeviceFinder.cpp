/*
 * Turns print queues reported by device enumerators into Device records and marks those a
 * supervision service reports as supervised. Each queue description is matched to a catalogue
 * model by driver name, then by USB ids and product name; unmatched queues are dropped. findAll
 * gathers every recognised device, findOne returns the first whose trimmed queue name equals the
 * given name, and checkSupervisedDevices asks each device's TavService for its supervision
 * records. serviceClient builds those clients and applies a hook set for tests, shared under a
 * mutex.
 */
#include "src/com/DeviceFinder.h"

#include "logging/LogSite.h"
#include "src/com/TavService.h"
#include "src/com/cups/CupsDeviceEnumerator.h"

#include <Poco/Any.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>

#include <algorithm>
#include <mutex>
#include <utility>

TAVREL_LOG_SOURCE("../../src/com/DeviceFinder")

namespace tavrel {

namespace {

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(TavService&)>& serviceClientHook()
{
    // Never destroyed, like every static object of this file: threads may still use them while the process exits.
    static auto& hook = *new std::function<void(TavService&)>();
    return hook;
}

/// `text` without leading and trailing white space.
std::string trimmed(const std::string& text)
{
    static const char* const blanks = " \t\n\v\f\r";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    // E.g. "  Q1 \n" has begin 2 and last non-blank 3, giving substr(2, 2) = "Q1".
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

/// The model of a description: by driver name, else by USB identity; 0 when
/// the catalogue knows neither.
tavrel_model_e modelOf(const DeviceDesc& desc)
{
    // oem -1 makes the driver-name test compare against bare model names rather than type names.
    tavrel_model_e model = Device::findModel(desc.driverName, -1);
    if (model == TAVREL_MODEL_INVALID)
        model = Device::findModel(desc.product, desc.vid, desc.pid);
    return model;
}

/// A member of a supervision record as text: "" when it is missing or no
/// plain value (text, number, boolean).
std::string memberText(const Poco::JSON::Object& record, const std::string& key)
{
    try {
        const Poco::Dynamic::Var value = record.get(key);
        // Objects and arrays give "" like a missing key, so a record whose major is structured
        // counts as off.
        if (value.isEmpty() || !(value.isString() || value.isNumeric() || value.isBoolean()))
            return std::string();
        return value.convert<std::string>();
    } catch (const std::exception&) {
        return std::string();
    }
}

} // namespace

const std::list<std::shared_ptr<DeviceEnumerator>>& DeviceFinder::enumerators()
{
    // Set up once: a CUPS library that becomes loadable later is not seen.
    static const auto& list = *new const std::list<std::shared_ptr<DeviceEnumerator>>([] {
        std::list<std::shared_ptr<DeviceEnumerator>> found;
        if (CupsDeviceEnumerator::isUsable())
            found.push_back(std::make_shared<CupsDeviceEnumerator>());
        return found;
    }());
    return list;
}

std::list<Device> DeviceFinder::findAll(DeviceEnumerator* enumerator)
{
    std::list<Device> devices;
    if (!enumerator)
        return devices;
    for (const std::shared_ptr<DeviceDesc>& desc : enumerator->enumerate()) {
        TAV_LOG_TRACE << "findAll: found device vid=" << desc->vid << " pid=" << desc->pid
                      << " driverName=" << desc->driverName << " name=" << desc->name;
        const tavrel_model_e model = modelOf(*desc);
        // A queue whose model the catalogue does not know is left out rather than reported with
        // model 0.
        if (model == TAVREL_MODEL_INVALID)
            continue;
        TAV_LOG_TRACE << "findAll: found " << Device::toString(model, true);
        devices.push_back(desc->makeDevice(model));
    }
    return devices;
}

std::list<Device> DeviceFinder::findAll()
{
    std::list<Device> devices;
    for (const std::shared_ptr<DeviceEnumerator>& enumerator : enumerators())
        devices.splice(devices.end(), findAll(enumerator.get()));
    return devices;
}

std::list<Device> DeviceFinder::findAll(const std::list<tavrel_model_e>& models, bool checkSupervision)
{
    std::list<Device> devices = findAll();
    // An empty model list keeps every device.
    if (!models.empty()) {
        devices.remove_if([&](const Device& device) {
            return std::find(models.begin(), models.end(), device.model()) == models.end();
        });
    }
    if (checkSupervision)
        checkSupervisedDevices(devices);
    return devices;
}

Device DeviceFinder::findOne(const std::string& name, DeviceEnumerator* enumerator)
{
    if (!enumerator)
        return Device();
    for (const std::shared_ptr<DeviceDesc>& desc : enumerator->enumerate()) {
        const std::string queue = trimmed(desc->name);
        TAV_LOG_TRACE << "findOne: found device vid=" << desc->vid << " pid=" << desc->pid
                      << " driverName=" << desc->driverName << " name=" << queue;
        // Exact, case-sensitive comparison; only the queue side is trimmed, so a name with
        // surrounding blanks never matches.
        if (queue != name)
            continue;
        TAV_LOG_TRACE << "findOne: name is matching";
        const tavrel_model_e model = modelOf(*desc);
        // A matching queue with an unknown model does not end the search; a later description with
        // the same name may still match.
        if (model == TAVREL_MODEL_INVALID)
            continue;
        TAV_LOG_TRACE << "findOne: found " << Device::toString(model, true);
        return desc->makeDevice(model);
    }
    return Device();
}

Device DeviceFinder::findOne(const std::string& name)
{
    for (const std::shared_ptr<DeviceEnumerator>& enumerator : enumerators()) {
        Device device = findOne(name, enumerator.get());
        // Device() is the other overload's no-match result, so the first non-empty device wins.
        if (!device.isEmpty())
            return device;
    }
    return Device();
}

TavService DeviceFinder::serviceClient(const Device& device)
{
    TavService client(device);
    std::function<void(TavService&)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        // The hook is copied under the lock and called after it is released, so a hook that calls
        // setServiceClientHookForTests does not lock the std::mutex twice.
        hook = serviceClientHook();
    }
    if (hook)
        hook(client);
    return client;
}

void DeviceFinder::setServiceClientHookForTests(std::function<void(TavService&)> hook)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    serviceClientHook() = std::move(hook);
}

std::list<Device>& checkSupervisedDevices(std::list<Device>& devices)
{
    bool anySupervised = false;
    for (Device& device : devices) {
        // Clearing every flag first means only flags the services confirm survive; if no device
        // came in flagged, no service is queried and all stay off.
        anySupervised = anySupervised || device.isSupervised();
        device.setSupervised(false);
    }
    if (!anySupervised)
        return devices;

    for (const Device& device : devices) {
        // Skips devices already marked by an earlier reply, so a service that reported several
        // printers is not asked again for each of them.
        if (device.isSupervised())
            continue;
        const TavService client = DeviceFinder::serviceClient(device);
        Poco::Any result;
        // A failed request, or a reply that is not a JSON object, leaves this device's records
        // unread.
        if (client.sendRequest(&result, "SUPERVISION.GetInfos", false, "") != 0)
            continue;
        const Poco::JSON::Object::Ptr* reply = Poco::AnyCast<Poco::JSON::Object::Ptr>(&result);
        if (!reply || !*reply)
            continue;
        // One record per printer the service knows, keyed by its name.
        for (const auto& entry : **reply) {
            const std::string& printer = entry.first;
            const Poco::Dynamic::Var& value = entry.second;
            if (value.type() != typeid(Poco::JSON::Object::Ptr))
                continue;
            const Poco::JSON::Object::Ptr record = value.extract<Poco::JSON::Object::Ptr>();
            if (!record)
                continue;
            const std::string major = memberText(*record, "major");
            // A missing or "OFF" major state leaves the printer unflagged.
            if (major.empty() || major == "OFF")
                continue;
            // Matched by exact queue name; only the first device with that name is flagged.
            const auto match = std::find_if(devices.begin(), devices.end(),
                                            [&](const Device& candidate) { return candidate.name() == printer; });
            if (match != devices.end())
                match->setSupervised(true);
        }
    }
    return devices;
}

} // namespace tavrel
