#include "tavrel/tavrel_device.h"

#include "src/com/Device.h"

// The names live in the model table for as long as the library is loaded.
// Building the table can only fail for lack of memory; the names then come
// from these constants.

extern "C" const char* tavrel_get_mark_name(tavrel_mark_e mark)
{
    try {
        return tavrel::Device::toString(mark);
    } catch (...) {
        return "InvalidMark";
    }
}

extern "C" const char* tavrel_get_model_name(tavrel_model_e model)
{
    try {
        return tavrel::Device::toString(model, false);
    } catch (...) {
        return "InvalidModel";
    }
}
