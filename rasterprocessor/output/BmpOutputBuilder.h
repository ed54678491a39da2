// An input device's raster as a bitmap file, in two pieces: the file and
// information headers (with a palette for 8-bit and 1-bit data), then the
// raster copy's bytes as they are stored (bottom-up rows). Used for the debug
// bitmap copies.
//
//   kind 6     24 bits per pixel, 54-byte header
//   kinds 7, 8 8 bits per pixel, 1078-byte header, grey palette (i, i, i, 0)
//   kind 9     1 bit per pixel, 62-byte header, palette 0 black, 1 white
//   other      no header: the first piece is null, the second the raster
//
// Width and height are the data manager's; the raster size is the copy's size
// after the chain (for kind 9 the chain spreads the 1-bit raster into rows
// padded to 32 bits). Rows of other kinds are not padded here.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/datamanager/DataManager.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/output/OutputBuilder.h"

namespace tavprn::processor::raw::output {

class CR80BmpOutputBuilder final : public IGDataOutputBuilder {
public:
    /// Keeps `data` (not owned) and a copy of `memory` (none for a null one).
    CR80BmpOutputBuilder(datamanager::Data::DataType kind, option::IGDataOptions* options,
                         datamanager::IGDataMemoryManager* memory, datamanager::IGDataManager* data,
                         graphic::MediaDefinition* media);
    CR80BmpOutputBuilder(const CR80BmpOutputBuilder&) = delete;
    CR80BmpOutputBuilder& operator=(const CR80BmpOutputBuilder&) = delete;
    ~CR80BmpOutputBuilder() override;

    /// Fails when not new, without data manager or raster copy, or when the
    /// chain answers false.
    bool init(gprocessor::IGDataProcessor* chain) override;
    /// First call: the header; second call: the raster; then null.
    const char* getBuffer() override;
    unsigned getSize() override { return _size; }
    unsigned getOutputSize() override { return _size; }
    bool next() override { return _state == Ready; }
    IGDataOutputBuilder* clone() override { return this; }
    State getState() const override { return _state; }

    /// The header size for a kind: 54, 1078, 62, or 0 for none.
    static unsigned headerSize(datamanager::Data::DataType kind);

private:
    datamanager::Data::DataType _kind;
    option::IGDataOptions* _options;
    datamanager::IGDataMemoryManager* _copy;
    datamanager::IGDataManager* _data;
    graphic::MediaDefinition* _media;
    State _state = New;
    unsigned _size = 0;
    unsigned char* _header = nullptr;
    bool _headerGiven = false;
};

} // namespace tavprn::processor::raw::output
