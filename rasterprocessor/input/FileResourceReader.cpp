/*
 * Reads a resource file whose path is copied at construction, answering either its raw bytes or,
 * when decoding, the rows of a bitmap parsed into a local memory manager. Either way the answer is
 * an Allocator block held in _result, which the reader owns. That block is freed when a later read
 * succeeds or when the reader is destroyed, so a returned pointer stays usable only until then.
 */
#include "rasterprocessor/input/FileResourceReader.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/datamanager/GDMemoryManager.h"
#include "rasterprocessor/graphic/MediaDefinition.h"
#include "rasterprocessor/graphic/Resizer.h"
#include "rasterprocessor/input/DataParserFactory.h"
#include "rasterprocessor/log/InternalLog.h"
#include "src/utils/FileUtils.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace tavprn::processor::raw::input {

using tavprn::alloc::Allocator;
using tavprn::log::InternalLog;

FileResourceReader::FileResourceReader(void* path, PrinterFamily::PrinterFamilyName family, bool decode)
    : _family(family), _decode(decode)
{
    if (path != nullptr) {
        const char* text = static_cast<const char*>(path);
        // strnlen stops at kMaxPath + 1, so a path of 512 characters or more is refused without
        // reading further; _path starts zeroed, so the copied bytes stay NUL-terminated.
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

const uint8_t* FileResourceReader::read(graphic::MediaDefinition* media, datamanager::Data::DataType type,
                                        unsigned* size)
{
    // Zeroed first, so every failing return leaves a size of 0.
    if (size != nullptr)
        *size = 0;
    // With decoding on, types other than 8-bit colour and 1-bit answer nothing before the file is
    // touched.
    if (_decode && type != datamanager::Data::Color8 && type != datamanager::Data::Mono1)
        return nullptr;
    if (_pathRefused || _path[0] == '\0') {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FileResourceReader::read] [Unable to open file]");
        return nullptr;
    }
    if (_decode)
        return decode(media, type, size);
    std::string bytes;
    try {
        if (!tavrel::FileUtils::readRegularFile(_path, bytes, kMaxFileSize, true)) {
            // EFBIG and EINVAL are logged as a read failure, any other errno as an open failure.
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
    // Copied into an Allocator block because _result is released with Allocator::dealloc; the old
    // result is released only after the new block exists.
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

const uint8_t* FileResourceReader::decode(graphic::MediaDefinition* media, datamanager::Data::DataType type,
                                          unsigned* size)
{
    datamanager::GDMemoryManager memory;
    const std::unique_ptr<IGDataParser> parser(
        DataParserFactory::build(type, &memory, IGDataParser::Padded, _family));
    // A null parser (unsupported type or family), a failed parse, a parser error or a null media
    // leaves nothing; parse gets no options, so no job option is set.
    if (!parser || !parser->parse(_path, nullptr, media) || parser->isOnError() || media == nullptr) {
        InternalLog::print(log::Debug, L"[RAWPROCESSOR] [FileResourceReader::read] [Unable to decode file]");
        return nullptr;
    }
    // The rows are kept padded, unrotated: a portrait image has Width rows of
    // Height pixels. All of them must be there at the depth asked for.
    const bool portrait = parser->getCardOrientation() == type::Portrait;
    const uint64_t rows = portrait ? media->Width : media->Height;
    const uint64_t pixels = portrait ? media->Height : media->Width;
    // Example: a 1-bit landscape image of 1016 x 648 with rows padded to 32 bits takes 128 bytes a
    // row and 82944 in all; a smaller buffer answers nothing.
    if (graphic::resizer::Resizer::stride(graphic::resizer::Resizer::bitsOf(type), pixels) * rows > memory.getSize())
        return nullptr;
    // The copy outlives the local manager, which goes away when this call returns.
    uint8_t* copy = memory.getBufferCopy();
    if (copy == nullptr)
        return nullptr;
    Allocator::dealloc(_result);
    _result = copy;
    // The size is the manager's whole buffer, which may be more than rows times stride.
    if (size != nullptr)
        *size = memory.getSize();
    return _result;
}

} // namespace tavprn::processor::raw::input
