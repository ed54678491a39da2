// The transport of a "model://<model name>" URI: a printer model without any
// printer, so that model-dependent features (settings, printing into files)
// run offline. Always open; it carries no bytes, so every read, write,
// command and status read fails.
#pragma once

#include "src/com/io/TavConnectionIo.h"

#include <string>

namespace tavrel {

class TavModelConnectionIo : public TavConnectionIo {
public:
    /// The model is the catalogue's match for the text after "model://"
    /// (its query included); 0 when there is none.
    explicit TavModelConnectionIo(const std::string& uri);
    ~TavModelConnectionIo() override;

    std::string name() override;
    /// 4: no link.
    int linkType() const override;
    bool ioOpen() override;
    bool ioIsOpen() const override;
    void ioClose() override;
    /// Session 4 for any request; nothing is sent.
    int ioReservePrinter(unsigned short session, int waitMs, bool force) override;
    int ioSupportedFeatures() override;
    int ioGetSynchroMode() const override;
};

} // namespace tavrel
