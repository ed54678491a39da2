#include "rasterprocessor/input/BundleResourceReader.h"

#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/log/InternalLog.h"

namespace tavprn::processor::raw::input {

using tavprn::log::addr;
using tavprn::log::InternalLog;

BundleResourceReader::BundleResourceReader(void* bundle, bool decode) : _bundle(bundle), _decode(decode)
{
    log::lifeLine(L"BundleResourceReader", this, true);
}

BundleResourceReader::~BundleResourceReader()
{
    alloc::Allocator::dealloc(_result);
    log::lifeLine(L"BundleResourceReader", this, false);
}

const uint8_t* BundleResourceReader::read(graphic::MediaDefinition*, datamanager::Data::DataType, unsigned* size)
{
    if (size != nullptr)
        *size = 0;
    const auto* bundle = static_cast<const tavprn::bundle::Bundle*>(_bundle);
    if (bundle == nullptr) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING Null Bundle]");
        return nullptr;
    }
    if (_decode) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [BundleResourceReader::read] [WARNING bitmap decoding failed (%lx)]",
                           addr(this));
        return nullptr;
    }
    if (bundle->getBuffer() == nullptr)
        return nullptr;
    if (size != nullptr)
        *size = bundle->getSize();
    return bundle->getBuffer();
}

} // namespace tavprn::processor::raw::input
