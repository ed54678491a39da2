// The status of a printer of the second family: the status-information and
// sense blocks as the printer sent them, over the common status record. Of the
// common flags only the few every printer of the family has are on.
#pragma once

#include "src/com/HardwareStatus.h"
#include "tavrel/tavrel_kelvora.h"

namespace tavrel {

class KelHwStatus : public HardwareStatus {
public:
    /// An empty status: zero blocks; flags 9, 11 and 23 on, 8, 22 and 30 off.
    KelHwStatus();
    KelHwStatus(const KelHwStatus&) = default;
    KelHwStatus& operator=(const KelHwStatus&) = default;
    ~KelHwStatus() override;

    /// IRDY and MRDY.
    bool isReadyToPrint() const override;
    /// MERR.
    bool isInErrorState() const override;
    /// MPRT.
    bool isPrinting() const override;

    /// Keeps copies of both blocks; the common words are not touched.
    bool setData(const KelStatusInfo2& info, const KelSenseInfo& sense);

    bool isIBSY() const { return bit(KELVORA_STATUS_IBSY); }
    bool isIRDY() const { return bit(KELVORA_STATUS_IRDY); }
    bool isMPRT() const { return bit(KELVORA_STATUS_MPRT); }
    bool isMERR() const { return bit(KELVORA_STATUS_MERR); }
    bool isMBSY() const { return bit(KELVORA_STATUS_MBSY); }
    bool isMRDY() const { return bit(KELVORA_STATUS_MRDY); }

    const KelStatusInfo2& statusInfo() const { return _statusInfo; }
    const KelSenseInfo& sense() const { return _sense; }

private:
    bool bit(unsigned mask) const { return (_statusInfo.status & mask) != 0; }

    KelStatusInfo2 _statusInfo{};
    KelSenseInfo _sense{};
};

} // namespace tavrel
