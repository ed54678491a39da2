// A connection double whose printer events go to a local service, as a
// supervised printer's do.
#pragma once

// ConnectionDouble.h relies on these being included first.
#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_rc.h"

#include "src/com/TavService.h"
#include "support/ConnectionDouble.h"

#include <string>

namespace tavtest {

class ServiceConnection : public ConnectionDouble {
public:
    ServiceConnection(DoubleScript& script, const std::string& url) : ConnectionDouble(script)
    {
        _service.setUrl(url);
    }
    int getEvent(std::string* event) override { return _service.getPrinterEvent("queue-1", event); }
    int setEvent(const std::string& event, tavrel_service_action_e action) override
    {
        return _service.setPrinterEvent("queue-1", event, action);
    }

private:
    tavrel::TavService _service;
};

} // namespace tavtest
