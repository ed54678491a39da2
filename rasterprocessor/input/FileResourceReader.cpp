#include "rasterprocessor/input/FileResourceReader.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/log/InternalLog.h"
#include "src/utils/FileUtils.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace tavprn::processor::raw::input {

using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;

FileResourceReader::FileResourceReader(void* path, PrinterFamily::PrinterFamilyName family, bool decode)
    : _family(family), _decode(decode)
{
    if (path != nullptr) {
        const char* text = static_cast<const char*>(path);
        const std::size_t length = strnlen(text, kMaxPath + 1);
        if (length > kMaxPath)
            _pathRefused = true;
        else
            std::memcpy(_path, text, length);
    }
    log::lifeLine(L"FileResourceReader", this, true);
}

FileResourceReader::~FileResourceReader()
{
    Allocator::dealloc(_result);
    log::lifeLine(L"FileResourceReader", this, false);
}

const uint8_t* FileResourceReader::read(graphic::MediaDefinition*, datamanager::Data::DataType, unsigned* size)
{
    if (size != nullptr)
        *size = 0;
    if (_decode)
        return nullptr;
    if (_pathRefused || _path[0] == '\0') {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FileResourceReader::read] [Unable to open file]");
        return nullptr;
    }
    std::string bytes;
    try {
        if (!tavrel::FileUtils::readRegularFile(_path, bytes, kMaxFileSize, true)) {
            if (errno == EFBIG || errno == EINVAL)
                InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FileResourceReader::read] [Unable to read file]");
            else
                InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FileResourceReader::read] [Unable to open file]");
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FileResourceReader::read] [Unable to read file]");
        return nullptr;
    }
    if (bytes.empty())
        return nullptr;
    uint8_t* block = Allocator::alloc(static_cast<unsigned>(bytes.size()));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    Allocator::dealloc(_result);
    _result = block;
    if (size != nullptr)
        *size = static_cast<unsigned>(bytes.size());
    return _result;
}

} // namespace tavprn::processor::raw::input
