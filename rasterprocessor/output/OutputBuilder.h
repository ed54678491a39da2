// The output builders: each turns the finished raster of one output panel
// device into the bytes that go into the PRN (the main family's "Db" blocks
// here, the second family's blocks in the Kel builders), or an input device's
// raster into a bitmap file for the debug copies.
//
// A builder works on its own copy of the device's raster (made at
// construction), runs the device's output chain on it in `init`, then hands
// out its blocks: the caller asks `getOutputSize` (0: nothing to write), then
// repeatedly `getBuffer` and `getSize` (a block of size 0 is blank and not
// written) until `next` answers false.
//
// States: new -> (init) ready or failed -> done after the last block. A
// failed builder (its copy or output block could not be had, its raster is
// smaller than its blocks, or its chain answered false) still reports block
// sizes; callers ask `getState()` (or `isFailed()`) right after `init`,
// before writing any frame, and fail the face instead of writing it.
#pragma once

#include "rasterprocessor/gprocessor/DataProcessor.h"

namespace tavprn::processor::raw::output {

class IGDataOutputBuilder {
public:
    enum State : int {
        New = 0,
        Ready = 1,
        Done = 2,
        Failed = 3,
    };

    /// Runs `chain` (may be null) on the raster copy; true when ready.
    virtual bool init(gprocessor::IGDataProcessor* chain) = 0;
    /// The current block, or null when the builder is not ready (it then fails).
    virtual const char* getBuffer() = 0;
    /// The size of the current block; 0 for a block not to be written.
    virtual unsigned getSize() = 0;
    /// The total of all blocks; 0 when nothing is to be written.
    virtual unsigned getOutputSize() = 0;
    /// Moves to the next block; false when there is none.
    virtual bool next() = 0;
    /// The builder itself.
    virtual IGDataOutputBuilder* clone() = 0;
    /// Destroys the raster copy and returns the output block.
    virtual ~IGDataOutputBuilder() = default;
    virtual State getState() const = 0;

    bool isFailed() const { return getState() == Failed; }
};

} // namespace tavprn::processor::raw::output
