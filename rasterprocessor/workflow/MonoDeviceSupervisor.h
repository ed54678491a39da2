// The panel device (IGDataSupervisor.h) of every panel kind: a data manager
// (pixels and orientation), a memory manager (the bytes), a pixel object, an
// option set, a medium and a processor factory (input and output chains),
// each chosen from the panel's data type and printer family:
//
//   data type            pixel                             processor factory
//   0 colour planes      colour                            gprocessor/ProcessorFactories.h,
//   1 black, 4 silver    monochrome                        buildProcessorFactory
//   2, 3 overlays        colour (second family), else monochrome
//   5 UV, 6, 7, 8        colour
//   9 1-bit bitmap       monochrome
//   above 9              none                              none
//
// The medium, memory manager, data manager and option set are the caller's
// when given (never deleted here), else made here and owned: a medium from
// options 2, 3, 5 and 6 (resolutions, card size in 300-dpi dots) or, without
// options, 300 dpi and 1016 x 648 dots (second family 1024 x 650); a
// `GDMemoryManager`; the data manager of `DataManagerFactory`; an empty
// `GDataOptions`.
//
// Output builders (`getIGDataOutputBuilder`), by data type and family:
//
//   type   main family (0)                second family (1)           other family
//   0      CR80YMCOutputBuilder           KelCR80YMCOutputBuilder     none
//   1      CR80MonoDbOutputBuilder (1)    KelCR80MonoDbOutputBuilder (1)  none
//   2, 3   CR80MonoDbOutputBuilder (type) KelCR80UvDbOutputBuilder    none
//   4      KelCR80MonoDbOutputBuilder (4), any family
//   5      CR80UvDbOutputBuilder, any family
//   6, 9   CR80BmpOutputBuilder (type)    the same                    none
//   7      CR80BmpOutputBuilder (7), any family
//   8      CR80BmpOutputBuilder (6)       CR80BmpOutputBuilder (8)    none
//
// `setRaster` and `load` fill the raster through the parser of the data type
// (input/DataParserFactory.h, rows packed), hand the orientation the parser
// found to the data manager and run the input chain. A chain the options
// ask for that memory cannot hold fails the load, or gives no output
// builder: the panel is never sent unconverted. `save` writes the
// builder's blocks to a debug file (src/utils/FileUtils `openDebugFile`);
// a block holding the whole raster in rows of a length not a multiple of 4
// is written row by row, each padded with zeros to 4 bytes, as a bitmap
// file wants.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/datamanager/DataManager.h"
#include "rasterprocessor/gprocessor/ProcessorFactories.h"
#include "rasterprocessor/processor/PrinterFamily.h"
#include "rasterprocessor/workflow/IGDataSupervisor.h"

namespace tavprn::processor::raw::input {
class IGDataParser;
}

namespace tavprn::processor::raw::workflow {

class MonoDeviceSupervisor final : public IGDataSupervisor {
public:
    using DataType = datamanager::Data::DataType;

    /// Every pointer may be null (then made here, see the file's opening comment).
    MonoDeviceSupervisor(DataType type, MediaDefinition* media, PrinterFamily::PrinterFamilyName family,
                         datamanager::IGDataMemoryManager* memory, datamanager::IGDataManager* data,
                         option::IGDataOptions* options);
    MonoDeviceSupervisor(const MonoDeviceSupervisor&) = delete;
    MonoDeviceSupervisor& operator=(const MonoDeviceSupervisor&) = delete;
    /// Deletes what it owns, the pixel and the processor factory.
    ~MonoDeviceSupervisor() override;

    option::IGDataOptions* getIGDataOptions() override { return _options; }
    output::IGDataOutputBuilder* getIGDataOutputBuilder() override;
    void setOrientation(type::CardOrientation orientation, MediaDefinition* media) override;
    type::CardOrientation getOrientation() override;
    void setPixel(int x, int y, IPixel* pixel) override
    {
        if (_data != nullptr)
            _data->setPixel(x, y, pixel);
    }
    IPixel* getPixel(int x, int y) override
    {
        if (_data != nullptr && _pixel != nullptr)
            _data->getPixel(x, y, _pixel);
        return _pixel;
    }
    void getPixel(int x, int y, IPixel* pixel) override
    {
        if (_data != nullptr)
            _data->getPixel(x, y, pixel);
    }
    int getWidth() override { return _data != nullptr ? _data->getWidth() : 0; }
    int getHeight() override { return _data != nullptr ? _data->getHeight() : 0; }
    MediaDefinition* getMedia() override { return _media; }
    bool load(void* source, bool fromFile) override;
    bool save(const char* path) override;
    /// The copy owns its raster, options, medium and a data manager of its
    /// own (in the same orientation), so it outlives this device.
    IGDataSupervisor* clone() override;
    bool setRaster(const unsigned char* data, unsigned size, unsigned width, unsigned height) override;
    void setOption(option::TavGdiOptions::Keys key, int value) override;
    bool newRaster(MediaDefinition* media, bool fill) override;
    /// True when the device has no input chain.
    bool preProcessing() override;

    DataType getDataType() const { return _type; }
    PrinterFamily::PrinterFamilyName getFamily() const { return _family; }
    datamanager::IGDataManager* getDataManager() const { return _data; }
    datamanager::IGDataMemoryManager* getMemoryManager() const { return _memory; }
    gprocessor::GDProcessorIFactory* getProcessorFactory() const { return _factory; }
    /// The pixel object `getPixel(x, y)` hands out (null above data type 9).
    IPixel* getPixelObject() const { return _pixel; }
    bool ownsDataManager() const { return _ownsData; }
    bool ownsOptions() const { return _ownsOptions; }
    bool ownsMemoryManager() const { return _ownsMemory; }
    bool ownsMedia() const { return _ownsMedia; }

private:
    /// After a parse: the orientation found, then the input chain.
    bool finishLoad(input::IGDataParser* parser, bool parsed, const wchar_t* operation);
    /// The input chain on the raster; true without one.
    bool runInputChain();

    datamanager::IGDataManager* _data;
    option::IGDataOptions* _options;
    datamanager::IGDataMemoryManager* _memory;
    bool _ownsData = false;
    bool _ownsOptions = false;
    bool _ownsMemory = false;
    bool _ownsMedia = false;
    gprocessor::GDProcessorIFactory* _factory;
    DataType _type;
    IPixel* _pixel = nullptr;
    MediaDefinition* _media;
    PrinterFamily::PrinterFamilyName _family;
};

} // namespace tavprn::processor::raw::workflow
