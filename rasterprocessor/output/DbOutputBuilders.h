// The main family's panel data blocks: per printed panel, a header, the panel
// bytes and a CR (0x0D). The header follows the media:
//
//   card 1016 x 648 at 300 x 300 dpi   ESC "Db;" letter ";" levels ";"
//   card 1016 x 648, other resolution  ESC "Dbx;" letter ";" levels ";" dpiX ";" dpiY ";"
//   any other card size                ESC "Dbxs;" letter ";" levels ";" dpiX ";" dpiY ";" CRWidth ";" CRHeight ";"
//
// with the panel letter from "ymckolsf" and decimal numbers. Blocks:
//
//   CR80YMCOutputBuilder     y, m, c  levels 256: plane i (length bytes);
//                                     levels 128 (option 7 = 4): the 7 x ceil(length / 8)
//                                     packed bytes the output chain left at the plane's start
//   CR80MonoDbOutputBuilder  k, o, l  levels 2: the 1-bit raster (datamanager/MonoLayout.h),
//                                     ceil(length / 8) bytes
//   CR80UvDbOutputBuilder    f        levels 256: the UV raster, length bytes
//
// A block whose data bytes are all 0 has size 0 (blank, not written) unless
// option 12 `SendBlankPanel` is 1. Each block is assembled in one output block
// of the processor's allocator, reused for the three colour blocks.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/option/OptionOf.h"
#include "rasterprocessor/output/OutputBuilder.h"

namespace tavprn::processor::raw::output {

/// The state and block of the three "Db" builders.
class GenericDbOutputBuilder : public IGDataOutputBuilder {
public:
    /// The three header formats (ESC is 0x1B).
    static constexpr const char* stdDbCmdPattern = "\x1B"
                                                   "Db;%c;%d;";
    static constexpr const char* extDbCmdPattern = "\x1B"
                                                   "Dbx;%c;%d;%d;%d;";
    static constexpr const char* extSDbCmdPattern = "\x1B"
                                                    "Dbxs;%c;%d;%d;%d;%d;%d;";
    /// The panel letters.
    static constexpr const char* panelLetters = "ymckolsf";

    GenericDbOutputBuilder(const GenericDbOutputBuilder&) = delete;
    GenericDbOutputBuilder& operator=(const GenericDbOutputBuilder&) = delete;
    ~GenericDbOutputBuilder() override;

    IGDataOutputBuilder* clone() override { return this; }
    State getState() const override { return _state; }

    const char* getHeaderFormat() const { return _headerFormat; }
    unsigned getHeaderLength() const { return _headerLength; }
    unsigned getDataLength() const { return _dataLength; }
    unsigned getBlockSize() const { return _blockSize; }

protected:
    /// Clones `memory`; `prepare` then sizes the header and the block.
    GenericDbOutputBuilder(const wchar_t* name, option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                           graphic::MediaDefinition* media);
    /// Sizes the block for `dataLength` bytes at `levels` levels and allocates it
    /// (once, from the constructor).
    void prepare(int levels, unsigned dataLength);
    /// new -> ready when the copy holds `needed` bytes and the chain answers true; else failed.
    bool start(gprocessor::IGDataProcessor* chain, unsigned needed);
    /// Header for `letter`, `_dataLength` bytes of the copy from `offset`, CR.
    const char* assemble(char letter, unsigned offset);
    bool blank(unsigned offset) const;
    int optionValue(option::TavGdiOptions::Keys key) const { return option::optionOf(_options, key); }

    const wchar_t* _name;
    option::IGDataOptions* _options;
    datamanager::IGDataMemoryManager* _copy;
    State _state = New;
    graphic::MediaDefinition* _media;
    const char* _headerFormat = nullptr;
    unsigned _headerLength = 0;
    unsigned _dataLength = 0;
    unsigned _blockSize = 0;
    unsigned char* _block = nullptr;
    bool _sendBlank = false;
    int _levels = 0;
};

class CR80YMCOutputBuilder final : public GenericDbOutputBuilder {
public:
    CR80YMCOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                         graphic::MediaDefinition* media);

    bool init(gprocessor::IGDataProcessor* chain) override;
    const char* getBuffer() override;
    unsigned getSize() override { return _index <= 2 ? _sizes[_index] : 0; }
    unsigned getOutputSize() override { return _sizes[0] + _sizes[1] + _sizes[2]; }
    bool next() override;

    int getLevels() const { return _levels; }

private:
    unsigned _index = 0;
    unsigned _sizes[3] = {};
};

/// The one-block builders: blank tested once the chain has run (the copy no
/// longer changes); done after the block.
class GenericSingleDbOutputBuilder : public GenericDbOutputBuilder {
public:
    bool init(gprocessor::IGDataProcessor* chain) override;
    const char* getBuffer() override;
    unsigned getSize() override { return _isBlank && !_sendBlank ? 0 : _blockSize; }
    unsigned getOutputSize() override { return getSize(); }
    bool next() override { return false; }

    char getLetter() const { return _letter; }

protected:
    /// Reads option 12; a letter 0 fails in `init`.
    GenericSingleDbOutputBuilder(const wchar_t* name, char letter, int levels, unsigned dataLength,
                                 option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                                 graphic::MediaDefinition* media);

private:
    char _letter;
    bool _isBlank = true;
};

class CR80MonoDbOutputBuilder final : public GenericSingleDbOutputBuilder {
public:
    /// Kind 1 writes letter k, 2 letter o, 3 letter l; any other kind fails in `init`.
    CR80MonoDbOutputBuilder(datamanager::Data::DataType kind, option::IGDataOptions* options,
                            datamanager::IGDataMemoryManager* memory, graphic::MediaDefinition* media);
};

class CR80UvDbOutputBuilder final : public GenericSingleDbOutputBuilder {
public:
    CR80UvDbOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                          graphic::MediaDefinition* media);
};

} // namespace tavprn::processor::raw::output
