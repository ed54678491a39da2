#include "src/com/io/TavModelConnectionIo.h"

#include "src/com/Device.h"

namespace tavrel {

namespace {

constexpr std::size_t kSchemeLength = 8; // "model://"
constexpr int kModelSession = 4;
constexpr int kModelLink = 4;
constexpr int kModelFeatures = 256;

} // namespace

TavModelConnectionIo::TavModelConnectionIo(const std::string& uri) : TavConnectionIo(uri)
{
    const std::string name = uri.size() > kSchemeLength ? uri.substr(kSchemeLength) : std::string();
    _model = Device::findModel(name, 0);
    _mark = Device::findMark(_model);
    // No session is ever held here: commands must fail on their own write
    // rather than pass for sent under a reservation that holds nothing.
    ioSetSessionManagementOn(false);
}

TavModelConnectionIo::~TavModelConnectionIo() = default;

std::string TavModelConnectionIo::name()
{
    return uri();
}

int TavModelConnectionIo::linkType() const
{
    return kModelLink;
}

bool TavModelConnectionIo::ioOpen()
{
    return true;
}

bool TavModelConnectionIo::ioIsOpen() const
{
    return true;
}

void TavModelConnectionIo::ioClose() {}

int TavModelConnectionIo::ioReservePrinter(unsigned short /*session*/, int /*waitMs*/, bool /*force*/)
{
    return kModelSession;
}

int TavModelConnectionIo::ioSupportedFeatures()
{
    return kModelFeatures;
}

int TavModelConnectionIo::ioGetSynchroMode() const
{
    return 0;
}

} // namespace tavrel
