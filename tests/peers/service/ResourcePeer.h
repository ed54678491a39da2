// A simulated resource socket of the local supervision service: a 448-byte
// request record (data count in bytes 444-447) and its data in, a 228-byte
// reply record (return code, resource id, data count) and its data out.
#pragma once

#include "peers/common/UnixServer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavtest {

class ResourcePeer {
public:
    enum class Mode {
        Whole,        ///< record and data in one write
        Pieces,       ///< record and data in small writes with pauses
        ShortRecord,  ///< 100 bytes of the record, then close
        ShortData,    ///< the record, half of the data, then close
        Silence       ///< reads the request, answers nothing
    };

    struct Reply {
        int32_t returnCode = 0;
        std::string resourceId;
        std::vector<unsigned char> data;
        /// The data count written into the record; the data size when negative.
        int64_t announcedSize = -1;
        Mode mode = Mode::Whole;
        /// When not empty, these bytes go out in place of the record built
        /// from the fields above (any length: crafted or cut records).
        std::vector<unsigned char> rawRecord;
    };

    /// Listens on `<folder>/<name>`.
    explicit ResourcePeer(const std::string& folder, const std::string& name = "KorbServerResources");
    ~ResourcePeer();
    ResourcePeer(const ResourcePeer&) = delete;
    ResourcePeer& operator=(const ResourcePeer&) = delete;

    const std::string& path() const { return _server.path(); }
    void setReply(const Reply& reply);

    /// The last request record (448 bytes) and the data that followed it.
    std::vector<unsigned char> lastRecord() const;
    std::vector<unsigned char> lastData() const;
    std::size_t connections() const { return _server.connections(); }

    static std::vector<unsigned char> record(const Reply& reply);

private:
    void serve(int fd);

    mutable std::mutex _mutex;
    Reply _reply;
    std::vector<unsigned char> _record, _data;
    UnixServer _server; // last: its thread uses the members above
};

} // namespace tavtest
