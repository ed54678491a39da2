// The printers declared as CUPS queues served by the maker's CUPS driver: a
// queue qualifies when its "printer-make-and-model" holds " CUPS".
#pragma once

#include "src/com/DeviceFinder.h"
#include "src/com/cups/CupsLib.h"

#include <list>
#include <memory>
#include <string>

namespace tavrel {

/// One CUPS destination: only `name` (the queue) and `driverName` (the
/// make-and-model text before " CUPS") are filled.
class CupsDeviceDesc : public DeviceDesc {
public:
    CupsDeviceDesc(const std::string& queue, const std::string& driver);

    void setData(void* data) override;
    /// Looks the queue up again and reads its values; the empty record when
    /// CUPS no longer knows it.
    Device makeDevice(tavrel_model_e model) override;
};

class CupsDeviceEnumerator : public DeviceEnumerator {
public:
    /// One description per qualifying destination, in CUPS order.
    std::list<std::shared_ptr<DeviceDesc>> enumerate() const override;

    /// Whether the CUPS library offers what listing and looking up queues needs.
    static bool isUsable();
};

/// The per-queue values of one destination: driver version, supervised flag
/// and service address (from the queue's configuration folder), online flag,
/// link and URI. Always true.
bool deviceFromCupsDest(const cups_dest_t* dest, tavrel_model_e model, std::string& driverVersion, bool& supervised,
                        std::string& srvAddress, bool& online, tavrel_link_e& link, std::string& uri);

/// The driver version in a make-and-model text: the first "<digits>.<digits
/// or dots>" anywhere in it; "" when there is none.
std::string driverVersionOf(const std::string& makeAndModel);

/// The first white-space delimited word of a per-queue file, read without
/// following a link or blocking; false when the file cannot be opened, is no
/// regular file or is larger than the other per-queue files may be
/// (FileKeyValueBuffer::kMaxFileBytes, with a warning).
bool readFirstWord(const std::string& path, std::string* word);

} // namespace tavrel
