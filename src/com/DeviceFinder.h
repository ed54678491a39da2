// The search for the printers that the system knows by name (print queues):
// device enumerators list descriptions, the finder recognises each one's
// model in the catalogue and turns it into a Device.
#pragma once

#include "src/com/Device.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace tavrel {

class TavService;

/// One printer found by an enumerator, before its model is known.
class DeviceDesc {
public:
    DeviceDesc() = default;
    DeviceDesc(const DeviceDesc&) = default;
    DeviceDesc& operator=(const DeviceDesc&) = default;
    virtual ~DeviceDesc() = default;

    virtual void setData(void* data) = 0;
    /// The full record, once the model is known; empty when the printer is gone.
    virtual Device makeDevice(tavrel_model_e model) = 0;

    int vid = 0;             ///< USB vendor id; 0 when the source does not give it
    int pid = 0;             ///< USB product id; 0 when the source does not give it
    std::string product;     ///< USB product name
    std::string name;        ///< the printer's (queue) name
    std::string driverName;  ///< the driver's name as the source announces it
};

/// A source of device descriptions.
class DeviceEnumerator {
public:
    DeviceEnumerator() = default;
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;
    virtual ~DeviceEnumerator() = default;

    virtual std::list<std::shared_ptr<DeviceDesc>> enumerate() const = 0;
};

class DeviceFinder {
public:
    DeviceFinder() = delete;

    /// The process-wide enumerators, set up on the first call: the CUPS one
    /// when the CUPS library could be loaded with what it needs.
    static const std::list<std::shared_ptr<DeviceEnumerator>>& enumerators();

    /// Every recognised printer of one enumerator, in its order.
    static std::list<Device> findAll(DeviceEnumerator* enumerator);
    /// Every recognised printer of every enumerator.
    static std::list<Device> findAll();
    /// Those of the listed models (all when `models` is empty), then, on
    /// request, the supervised flags asked of the local service.
    static std::list<Device> findAll(const std::list<tavrel_model_e>& models, bool checkSupervision);

    /// The first printer of one enumerator whose (trimmed) name is `name` and
    /// whose model is known; an empty device when there is none.
    static Device findOne(const std::string& name, DeviceEnumerator* enumerator);
    /// The first device, over all device enumerators, whose queue name is
    /// `name` and whose model is known; an empty device when there is none.
    static Device findOne(const std::string& name);

    /// The local-service client for a device. The product's client has the
    /// device's own socket path (none on this platform).
    static TavService serviceClient(const Device& device);

    /// Test seam: called on every client that serviceClient() makes (e.g. to
    /// give it a socket path); an empty function removes it.
    static void setServiceClientHookForTests(std::function<void(TavService&)> hook);
};

/// Asks the local service which of `devices` it manages and sets their
/// supervised flags from its replies; nothing is asked when no device had
/// its flag set. Returns `devices`.
std::list<Device>& checkSupervisedDevices(std::list<Device>& devices);

} // namespace tavrel
