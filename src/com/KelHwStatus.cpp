#include "src/com/KelHwStatus.h"

namespace tavrel {

KelHwStatus::KelHwStatus() : HardwareStatus(TAVREL_TYPE_KELVORA)
{
    // What every printer of the family has: Ethernet, a card flipper and a
    // lock; and what none has: Wi-Fi, a display and the special effect.
    set(static_cast<tavrel_flag_e>(9), true);
    set(static_cast<tavrel_flag_e>(11), true);
    set(static_cast<tavrel_flag_e>(23), true);
    set(static_cast<tavrel_flag_e>(8), false);
    set(static_cast<tavrel_flag_e>(22), false);
    set(static_cast<tavrel_flag_e>(30), false);
}

KelHwStatus::~KelHwStatus() = default;

bool KelHwStatus::isReadyToPrint() const
{
    return isIRDY() && isMRDY();
}

bool KelHwStatus::isInErrorState() const
{
    return isMERR();
}

bool KelHwStatus::isPrinting() const
{
    return isMPRT();
}

bool KelHwStatus::setData(const KelStatusInfo2& info, const KelSenseInfo& sense)
{
    _statusInfo = info;
    _sense = sense;
    return true;
}

} // namespace tavrel
