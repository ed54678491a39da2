// A second-family transport over memory: each frame written chooses, by its
// code (the frame's second byte), the reply bytes the following reads take
// from, in order and in pieces of any size, as from a stream that ends with
// them. Frames are kept for inspection. For tests and fuzz targets that run
// the library's own protocol code against crafted replies without a socket.
//
// Header only: it builds on the library's transport base, which the peers
// library itself does not link.
#pragma once

#include "src/com/io/KelConnectionIo.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kelsim {

class KelMemoryIo : public tavrel::KelConnectionIo {
public:
    KelMemoryIo() : KelConnectionIo("memory://kel") {}

    /// The reply to every frame with code `code`.
    void script(char code, const std::string& reply) { _replies[code] = reply; }
    /// Every frame written since the last clear, whole.
    const std::vector<std::string>& writes() const { return _writes; }
    /// Bytes of the last reply not read yet.
    std::size_t unread() const { return _pending.size(); }
    void clear()
    {
        _writes.clear();
        _pending.clear();
    }

    std::string name() override { return uri(); }
    bool ioOpen() override { return true; }
    bool ioIsOpen() const override { return true; }
    void ioClose() override {}

    int ioWrite(const char* data, std::size_t size, int) override
    {
        _writes.emplace_back(data, size);
        const auto it = size >= 2 ? _replies.find(data[1]) : _replies.end();
        _pending = it == _replies.end() ? std::string() : it->second;
        return static_cast<int>(size);
    }

    /// What is left of the reply, at most `max` bytes (0 once it is used up,
    /// as from a printer that closed).
    int ioRead(char* buf, std::size_t max, int) override
    {
        const std::size_t n = std::min(max, _pending.size());
        _pending.copy(buf, n);
        _pending.erase(0, n);
        return static_cast<int>(n);
    }

private:
    std::map<char, std::string> _replies;
    std::vector<std::string> _writes;
    std::string _pending;
};

} // namespace kelsim
