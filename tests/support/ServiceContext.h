// A context on a supervised main-family printer reached through the local
// service at a socket path, built as no exported open can build it: a
// supervised device, the service transport with that path, and the
// main-family connection over it.
#pragma once

#include "src/com/Context.h"
#include "src/com/Device.h"
#include "src/com/TavConnection.h"
#include "src/com/TavService.h"
#include "src/com/io/TavSrvConnectionIo.h"

#include <memory>
#include <string>

namespace tavtest {

/// The service transport of a supervised printer, its service at `socketPath`.
inline std::unique_ptr<tavrel::TavSrvConnectionIo> serviceTransport(const std::string& socketPath,
                                                                    const std::string& queue = "queue-1",
                                                                    tavrel_model_e model = TAVREL_MODEL_TAVREL_NORVANE)
{
    tavrel::Device device;
    device.setName(queue);
    device.setModel(model);
    device.setSupervised(true);
    auto io = std::make_unique<tavrel::TavSrvConnectionIo>(device);
    io->ioGetService().setUrl(socketPath);
    return io;
}

inline std::unique_ptr<tavrel::Context> serviceContext(const std::string& socketPath,
                                                       const std::string& queue = "queue-1",
                                                       tavrel_model_e model = TAVREL_MODEL_TAVREL_NORVANE)
{
    auto context = std::make_unique<tavrel::Context>();
    if (!context->_open(new tavrel::TavConnection(serviceTransport(socketPath, queue, model))))
        return nullptr;
    return context;
}

} // namespace tavtest
