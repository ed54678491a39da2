// Shared pieces of the discovery tests.
#pragma once

#include "tavrel/tavrel_discovery.h"
#include "support/Elapsed.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace discoverytest {

/// True when a new listener could take TCP port 9100: no discovery server left.
inline bool tcp9100Free()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9100);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

/// An application's call-back state: the records it got, and whether one came
/// after the application was told discovery had stopped.
struct Collected {
    std::mutex mutex;
    std::vector<tavrel_netdevice_s> records;
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    int delayMs = 0;

    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records.size();
    }

    bool waitFor(std::size_t count, int64_t ms = tavtest::kLoadSlackMs)
    {
        return tavtest::waitUntil([&] { return size() >= count; }, ms);
    }

    static void callback(tavrel_netdevice_s* device, void* userData)
    {
        auto* self = static_cast<Collected*>(userData);
        if (self->stopped)
            ++self->late;
        if (self->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(self->delayMs));
        std::lock_guard<std::mutex> lock(self->mutex);
        self->records.push_back(*device);
        if (self->stopped)
            ++self->late;
    }
};

using tavtest::msSince;

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace discoverytest
