// The no-transfer areas of a second-family face, as an option text gives
// them ("left x top x right x bottom" groups joined by ':' or ';', read from
// the end). The input is the text, up to its first NUL as the options text
// hands it over. The block built from it must be the one a plain reading of
// the rule gives (support/ReferenceReaders.h), byte for byte, its length byte
// counting ESC to '.', and the area count must follow the areas taken.
#include "fuzz/FuzzTarget.h"
#include "rasterprocessor/alloc/Allocator.h"
#include "rasterprocessor/kelvora/KelCommand.h"
#include "rasterprocessor/kelvora/NoTransferArea.h"
#include "rasterprocessor/log/InternalLog.h"
#include "support/ReferenceReaders.h"

#include <string>

using tavprn::processor::raw::kelvora::KelCommand;
using tavprn::processor::raw::kelvora::NoTransferArea;

TAVREL_FUZZ_TARGET(data, size)
{
    tavprn::log::InternalLog::disable();
    const std::string text(reinterpret_cast<const char*>(data), size);

    unsigned char* out = nullptr;
    int length = -1;
    KelCommand::getNoTransferAreaCommand(&out, &length, text.c_str());
    const std::string block = out != nullptr ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(length)) : "";
    tavprn::alloc::Allocator::dealloc(out);
    FUZZ_CHECK_EQ(length, static_cast<int>(block.size()));
    FUZZ_CHECK_EQ(block, tavtest::reference::noTransferBlock(text.c_str()));
    if (!block.empty())
        FUZZ_CHECK_EQ(static_cast<std::size_t>(static_cast<unsigned char>(block[5])), block.size() - 7);

    NoTransferArea areas(text.c_str());
    areas.parse();
    FUZZ_CHECK_EQ(static_cast<std::size_t>(areas.getNoTransferAreasCount()),
                  tavtest::reference::noTransferAreas(text.c_str()).size());
}
