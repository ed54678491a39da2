// The legacy-driver command set of the main family's document supervisor
// (driver types 42 and 43). Until it is written here, a legacy-driver
// document gets no framing entries from its supervisor.
#include "rasterprocessor/workflow/document/DocumentSupervisor.h"

namespace tavprn::processor::raw::workflow::document {

void DocumentSupervisor::fillDocAggregatorsLegacyDriver() {}

void DocumentSupervisor::fillCardAggregatorsLegacyDriver() {}

void DocumentSupervisor::fillFrontFaceAggregatorsLegacyDriver() {}

void DocumentSupervisor::fillBackFaceAggregatorsLegacyDriver() {}

} // namespace tavprn::processor::raw::workflow::document
