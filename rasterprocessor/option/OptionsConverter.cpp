/*
 * Builds the shared converter data for one job, runs the converter table over it and owns the
 * settings reader made from the bundle. The constructor allocates only that reader and copies the
 * borrowed pointers into _data; the destructor frees the reader alone. convert requires usable
 * data and a reader, calls every mapping entry in order with the same _data, and then reports
 * failure if any option set or the aggregator lost a value.
 */
#include "rasterprocessor/option/OptionsConverter.h"

#include "rasterprocessor/bundle/Bundle.h"
#include "rasterprocessor/log/InternalLog.h"
#include "rasterprocessor/option/ExternalInterSettings.h"
#include "rasterprocessor/option/JobOptions.h"
#include "rasterprocessor/option/OptionsConverterIterator.h"
#include "rasterprocessor/option/converter/ConverterSupport.h"
#include "rasterprocessor/output/ExternalBufferAggregator.h"

#include <climits>
#include <new>

namespace tavprn::processor::raw::option {

using tavprn::log::addr;
using tavprn::log::InternalLog;

OptionsConverter::OptionsConverter(tavprn::bundle::Bundle* bundle, JobOptions* jobOptions,
                                   output::ExternalBufferAggregator* aggregator,
                                   graphic::rectangle::StdLGRectManager* rectManager, void* driverContext,
                                   PrinterFamily::PrinterFamilyName family, std::string* defaultOptions,
                                   input::ResourceReaders* resourceReaders)
{
    InternalLog::print(log::Trace,
                       L"[RAWPROCESSOR] [OptionsConverter::OptionsConverter] [Object LifeLine] [+OptionsConverter (%lx) "
                       L"\tDependancy: Bundle(%lx), IGDataOptions(%lx), ExternalBufferAggregator(%lx), StdLGRectManager(%lx), "
                       L"ResourceReaders(%lx), PDEVOBJ(%lx)]",
                       addr(this), addr(bundle), addr(jobOptions), addr(aggregator), addr(rectManager), addr(resourceReaders),
                       addr(driverContext));
    if (bundle != nullptr) {
        const unsigned size = bundle->getSize();
        // The reader takes an int length, so larger payloads are clamped. Example: a
        // 3,000,000,000-byte bundle is read as 2,147,483,647 bytes, and anything past that is not
        // seen.
        auto* settings = new (std::nothrow) ExternalInterSettings(reinterpret_cast<const char*>(bundle->getBuffer()),
                                                                   size > INT_MAX ? INT_MAX : static_cast<int>(size));
        InternalLog::print(log::Trace, L"[RAWPROCESSOR] [SettingsBundleCodec::decode] [MEM] [ALLOC - NEW IExternalInterSettingsReader \tPTR: %lx]",
                           addr(settings));
        // A failed allocation is logged with a null pointer and stored as null, so convert later
        // returns 1 without running any converter.
        if (settings != nullptr)
            settings->logSettings();
        _data.settings = settings;
    }
    _data.jobOptions = jobOptions;
    _data.aggregator = aggregator;
    _data.rectManager = rectManager;
    _data.driverContext = driverContext;
    _data.family = family;
    _data.resourceReaders = resourceReaders;
    _data.setDefaultOptions(defaultOptions);
}

OptionsConverter::~OptionsConverter()
{
    InternalLog::print(log::Trace, L"[RAWPROCESSOR] [OptionsConverter::~OptionsConverter] [MEM] [IExternalInterSettingsReader FREE \tPTR: %lx]",
                       addr(_data.settings));
    delete _data.settings;
    log::lifeLine(L"OptionsConverter", this, false);
}

int OptionsConverter::convert()
{
    // Both conditions are checked before any converter runs, so a return of 1 here means the
    // option sets are untouched.
    if (!converter::usable(&_data) || _data.settings == nullptr)
        return 1;
    // Each converter gets the same _data, and none can stop the loop. What they store accumulates
    // in the shared sets and is read by later entries.
    for (OptionsConverterIterator::Converter convertFeature : OptionsConverterIterator::mapping)
        convertFeature(&_data);
    // A converter that could not store an option or a command (memory ran
    // out) goes on: the job would print without it.
    if (!_data.jobOptions->complete() || (_data.aggregator != nullptr && !_data.aggregator->complete())) {
        InternalLog::print(log::Warning, L"[RAWPROCESSOR] [OptionsConverter::convert] [WARNING - Not enough memory (%lx)]",
                           addr(this));
        return 1;
    }
    return 0;
}

const char* OptionsConverter::getFeatureOption(const char* key) const
{
    return _data.settings != nullptr ? _data.settings->findFeature(key, nullptr) : nullptr;
}

} // namespace tavprn::processor::raw::option
