// What a main-family transport does with the bytes of one read: the reply
// text handed to the caller (up to its NUL, trimmed, cut to the caller's
// buffer and terminated) and the status block taken from behind the text.
// The first byte picks the caller's buffer size; the rest is the read.
#include "fuzz/FuzzTarget.h"
#include "peers/tav/EngineIo.h"
#include "src/com/HardwareStatus.h"
#include "src/com/io/TavConnectionIo.h"
#include "src/com/io/TavModelConnectionIo.h"
#include "tavrel/tavrel_rc.h"

#include <cstring>
#include <string>
#include <vector>

using tavrel::TavConnectionIo;
using tavrel::TavHwStatus;

namespace {

void replyText(const std::string& read, std::size_t capacity)
{
    // Guard bytes on both sides of the caller's buffer.
    std::vector<char> area(capacity + 32, '\x5A');
    char* reply = area.data() + 16;
    const std::vector<char> bytes(read.begin(), read.end());
    const int n = TavConnectionIo::takeReply(bytes.empty() ? "" : bytes.data(), bytes.size(), reply, capacity);
    for (std::size_t g = 0; g < 16; ++g) {
        FUZZ_CHECK_EQ(area[g], '\x5A');
        FUZZ_CHECK_EQ(area[16 + capacity + g], '\x5A');
    }
    FUZZ_CHECK(std::memchr(reply, '\0', capacity) != nullptr);
    const std::string got(reply);
    FUZZ_CHECK_EQ(n, got.empty() ? 1 : static_cast<int>(got.size()));

    // The text up to its NUL within the read buffer, cut to the caller's
    // buffer, then trimmed keeping one character.
    FUZZ_CHECK_EQ(got, tavsim::asReceived(read.substr(0, TavConnectionIo::kReplySize), capacity));
}

void statusBlock(const std::string& read)
{
    static tavrel::TavModelConnectionIo io("model://Norvane");
    const std::vector<char> bytes(read.begin(), read.end());
    const int rc = io.ioSetStatus(bytes.empty() ? nullptr : bytes.data(), static_cast<long>(bytes.size()));
    FUZZ_CHECK(rc == 0 || rc == TAVREL_RC_EUNDEFINED);
    if (bytes.empty()) {
        FUZZ_CHECK_EQ(rc, TAVREL_RC_EUNDEFINED);
        return;
    }
    // The block starts three bytes after the text's NUL (the NUL and two
    // filler bytes) and is only taken when it is well formed.
    const std::size_t t = ::strnlen(read.data(), read.size());
    if (read.size() <= t + 4) {
        FUZZ_CHECK_EQ(rc, 0);
        return;
    }
    TavHwStatus expected;
    const bool wellFormed = expected.setData(read.data() + t + 3, read.size() - t - 3);
    FUZZ_CHECK_EQ(rc == 0, wellFormed);
    if (!wellFormed)
        return;
    TavHwStatus cached;
    FUZZ_CHECK(io.ioCopyCachedStatus(&cached) >= 0);
    for (int w = TavHwStatus::CFG; w <= TavHwStatus::EX4; ++w)
        FUZZ_CHECK_EQ(cached.word(static_cast<TavHwStatus::Word>(w)), expected.word(static_cast<TavHwStatus::Word>(w)));
    FUZZ_CHECK_EQ(cached.session(), expected.session());
}

} // namespace

TAVREL_FUZZ_TARGET(data, size)
{
    if (size == 0)
        return;
    static const std::size_t capacities[] = {1, 2, 3, 8, 32, 64, 256, 2048, 4096};
    const std::size_t capacity = capacities[data[0] % std::size(capacities)];
    const std::string read(reinterpret_cast<const char*>(data) + 1, size - 1);
    replyText(read, capacity);
    statusBlock(read);
}
