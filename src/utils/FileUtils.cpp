#include "src/utils/FileUtils.h"

#include <cerrno>

#include <unistd.h>

#include <cstring>
#include <memory>

namespace tavrel {

std::ofstream* FileUtils::openFile(const std::string& path)
{
    return new std::ofstream(path, std::ios::out | std::ios::binary | std::ios::trunc);
}

bool FileUtils::writeFile(const std::string& path, const char* data, unsigned long size)
{
    if (data == nullptr && size != 0)
        return false;
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return false;
    if (size != 0)
        file.write(data, static_cast<std::streamsize>(size));
    file.flush();
    return file.good();
}

bool FileUtils::writeFile(const std::string& path, const std::string& text)
{
    return writeFile(path, text.data(), text.size());
}

bool FileUtils::readFile(const std::string& path, std::vector<char>* out)
{
    if (out == nullptr)
        return false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return false;

    // Read in chunks: the size a file reports is not always its length
    // (device and proc files), and a read error keeps what came before.
    std::vector<char> bytes;
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kChunk);
        file.read(bytes.data() + used, static_cast<std::streamsize>(kChunk));
        const std::streamsize got = file.gcount();
        bytes.resize(used + static_cast<std::size_t>(got > 0 ? got : 0));
        if (!file)
            break;
    }
    out->swap(bytes);
    return true;
}

bool FileUtils::readFile(const std::string& path, char** out, unsigned long* size)
{
    if (out == nullptr || size == nullptr)
        return false;
    std::vector<char> bytes;
    if (!readFile(path, &bytes))
        return false;
    auto copy = std::make_unique<char[]>(bytes.size());
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    *size = bytes.size();
    *out = copy.release();
    return true;
}

bool FileUtils::writeAll(int fd, const std::string& data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace tavrel
