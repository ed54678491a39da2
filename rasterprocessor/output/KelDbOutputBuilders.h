// The second family's panel blocks. Every panel travels as an 8-bit raster of
// 2048 x 1300 pixels (a 1024 x 650 card at 600 x 600 dpi), announced by a
// pre-transfer command and carried by the transfer-data command of the
// family's command table (kelvora/KelCommand.h), each wrapped in the
// document stream's "B," frame:
//
//   pre-transfer block  "B," the command's length "," the command, LF
//                       (colour and black: B,30, ... 36 bytes; silver and
//                       overlay: B,32, ... 38 bytes)
//   panel block         "B," n ",Db" letter "," the 32 transfer bytes, the
//                       `length` data bytes, LF, where n = length + 36 counts
//                       everything between the second comma and the LF
//                       (2,662,436: the block is 2,662,447 bytes)
//
//   builder                     data type  pre-transfer            letters
//   KelCR80YMCOutputBuilder     0          preTransferColor        y, m, c from planes 0, 1, 2
//   KelCR80MonoDbOutputBuilder  1, 4       preTransferMonochrome,  k (1), s (4)
//                                          preTransferSilver
//   KelCR80UvDbOutputBuilder    2, 3       preTransferUv           o
//
// The colour builder hands out four buffers (the pre-transfer block, then y,
// m and c); the others one buffer holding both blocks. The 1-bit black and
// silver rasters reach the builder widened to a byte per pixel by the output
// chain its `init` runs. A panel whose data bytes are all 0 (for colour: the
// three planes together) is blank and sends nothing, not even its
// pre-transfer block, unless option 12 `SendBlankPanel` is 1.
//
// The transfer command announces exactly 2048 x 1300 data bytes, so any other
// medium fails the builder in `init`, before its caller writes anything; so
// does a raster copy shorter than the blocks, a command or block that could
// not be had, or a chain that answered false.
#pragma once

#include "rasterprocessor/datamanager/Data.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/option/GDataOptions.h"
#include "rasterprocessor/output/OutputBuilder.h"

namespace tavprn::processor::raw::output {

class AbstractKelGDataOutputBuilder : public IGDataOutputBuilder {
public:
    /// The two frames, set only for the medium the transfer command announces.
    static constexpr const char* panelHeaderFormat = "B,%lu,Db%c,";
    static constexpr const char* preTransferHeaderFormat = "B,%d,";
    static constexpr const char* panelLetters = "ymckolsf";

    AbstractKelGDataOutputBuilder(const AbstractKelGDataOutputBuilder&) = delete;
    AbstractKelGDataOutputBuilder& operator=(const AbstractKelGDataOutputBuilder&) = delete;
    /// `clean`.
    ~AbstractKelGDataOutputBuilder() override;

    /// new -> ready when the commands, the block and the raster copy are there
    /// and the chain (may be null) answers true on the copy; else failed.
    bool init(gprocessor::IGDataProcessor* chain) override;
    IGDataOutputBuilder* clone() override { return this; }
    State getState() const override { return _state; }

    /// Releases the raster copy, both commands and the output block.
    void clean();

    /// Whether the medium is the one the transfer command announces: a card of
    /// 1024 x 650 dots at 600 x 600 dpi.
    static bool isSupportedMedia(const graphic::MediaDefinition* media);

    option::IGDataOptions* getOptions() const { return _options; }
    /// The builder's own copy of the device's raster (null once cleaned).
    datamanager::IGDataMemoryManager* getMemoryManager() const { return _copy; }
    graphic::MediaDefinition* getMedia() const { return _media; }
    /// The formats (null for any other medium) and their lengths (14 and 5, else 0).
    const char* getPanelHeaderFormat() const { return _panelFormat; }
    unsigned getPanelHeaderLength() const { return _panelHeaderLength; }
    const char* getPreTransferHeaderFormat() const { return _preFormat; }
    unsigned getPreTransferHeaderLength() const { return _preHeaderLength; }
    unsigned getDataLength() const { return _dataLength; }
    /// Bytes of the pre-transfer block and of one panel block.
    unsigned getPreTransferBlockSize() const { return _preHeaderLength + unsigned(_preTransferLength); }
    unsigned getPanelBlockSize() const { return _panelHeaderLength + unsigned(_transferLength) + _dataLength + 1; }

protected:
    /// Clones `memory`, takes the two commands (the pre-transfer one followed
    /// by LF) and, for the supported medium, sets the formats and lengths.
    AbstractKelGDataOutputBuilder(const wchar_t* name, kelvora::KelCommand::Tag preTransfer,
                                  option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                                  graphic::MediaDefinition* media);

    /// The data bytes the copy must hold once the chain has run.
    virtual unsigned neededBytes() const = 0;
    /// Whether the finished copy has nothing to print.
    virtual bool isBlankPanel() = 0;

    /// Writes the pre-transfer block at `at`; answers its size.
    unsigned putPreTransfer(unsigned char* at) const;
    /// Writes the panel block of `letter` with the data from copy offset `offset`.
    unsigned putPanel(unsigned char* at, char letter, unsigned offset) const;
    /// Whether the `count` data bytes from `offset` are all 0.
    bool isBlankRun(unsigned offset, unsigned count) const;
    /// A ready builder hands out blocks; any other state becomes failed.
    bool mayHandOut();

    const wchar_t* _name;
    option::IGDataOptions* _options;
    datamanager::IGDataMemoryManager* _copy;
    State _state = New;
    graphic::MediaDefinition* _media;
    const char* _panelFormat = nullptr;
    unsigned _panelHeaderLength = 0;
    const char* _preFormat = nullptr;
    unsigned _preHeaderLength = 0;
    unsigned char* _transfer = nullptr;
    int _transferLength = 0;
    unsigned char* _preTransfer = nullptr;
    int _preTransferLength = 0;      ///< the command and its LF
    unsigned _preTransferCommand = 0; ///< the command's own length, as the frame gives it
    unsigned char* _block = nullptr;
    bool _sendBlank = false;
    bool _blank = true;
    unsigned _dataLength = 0;
    unsigned _blockSize = 0;
};

class KelCR80YMCOutputBuilder final : public AbstractKelGDataOutputBuilder {
public:
    KelCR80YMCOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                            graphic::MediaDefinition* media);
    ~KelCR80YMCOutputBuilder() override;

    /// The pre-transfer block, then y, m and c.
    const char* getBuffer() override;
    /// 0 for a blank face or past the third plane; else the size of the current buffer.
    unsigned getSize() override;
    /// The pre-transfer block and three panel blocks; 0 for a blank face.
    unsigned getOutputSize() override;
    /// Moves past the current buffer; false (done) after the third plane.
    bool next() override;

    unsigned getPanelIndex() const { return _index; }
    bool isPreTransferSent() const { return _preSent; }

private:
    unsigned neededBytes() const override { return 3 * _dataLength; }
    bool isBlankPanel() override;

    unsigned char* _preBlock = nullptr;
    bool _preSent = false;
    unsigned _index = 0;
};

/// The one-buffer builders: the pre-transfer block and the panel block together.
class GenericKelSingleOutputBuilder : public AbstractKelGDataOutputBuilder {
public:
    const char* getBuffer() override;
    unsigned getSize() override { return _blank && !_sendBlank ? 0 : _blockSize; }
    unsigned getOutputSize() override { return getSize(); }
    bool next() override { return false; }

    char getLetter() const { return _letter; }

protected:
    GenericKelSingleOutputBuilder(const wchar_t* name, char letter, kelvora::KelCommand::Tag preTransfer,
                                  option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                                  graphic::MediaDefinition* media);

private:
    unsigned neededBytes() const override { return _dataLength; }
    bool isBlankPanel() override { return isBlankRun(0, _dataLength); }

    char _letter;
};

class KelCR80MonoDbOutputBuilder final : public GenericKelSingleOutputBuilder {
public:
    /// Kind 1 (black, letter k) or 4 (silver, letter s); any other kind fails in `init`.
    KelCR80MonoDbOutputBuilder(datamanager::Data::DataType kind, option::IGDataOptions* options,
                               datamanager::IGDataMemoryManager* memory, graphic::MediaDefinition* media);
    datamanager::Data::DataType getKind() const { return _kind; }

private:
    datamanager::Data::DataType _kind;
};

class KelCR80UvDbOutputBuilder final : public GenericKelSingleOutputBuilder {
public:
    KelCR80UvDbOutputBuilder(option::IGDataOptions* options, datamanager::IGDataMemoryManager* memory,
                             graphic::MediaDefinition* media);
};

} // namespace tavprn::processor::raw::output
