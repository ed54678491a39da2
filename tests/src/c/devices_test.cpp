/*
 * Looks up the exported mark-name and model-name functions from the shared library by symbol name
 * and checks them against fixed cases. Known values map to their names, while gaps, negatives and
 * 1 << 30 all fall back to "InvalidMark" or "InvalidModel". The last checks compare pointers, so
 * repeated calls must return the same stored text.
 */
#include "support/TestSupport.h"
#include "tavrel/tavrel_device.h"

#include <gtest/gtest.h>

#include <string>

using MarkName = const char*(tavrel_mark_e);
using ModelName = const char*(tavrel_model_e);

TEST(DeviceNames, MarkAndModelNamesThroughTheSharedLibrary)
{
    auto* markName = tavtest::sharedFunction<MarkName>("tavrel_get_mark_name");
    auto* modelName = tavtest::sharedFunction<ModelName>("tavrel_get_model_name");
    ASSERT_NE(markName, nullptr);
    ASSERT_NE(modelName, nullptr);

    // Cases 2 and 13 sit beside or between known marks, so the fallback must cover holes as well
    // as values past either end.
    struct MarkCase {
        int mark;
        const char* name;
    } marks[] = {{0, "InvalidMark"}, {1, "Tavrel"}, {2, "InvalidMark"}, {5, "Rune Mill"},
                 {12, "Kesa Marend"}, {13, "InvalidMark"}, {-1, "InvalidMark"}, {1 << 30, "InvalidMark"}};
    for (const MarkCase& c : marks)
        EXPECT_STREQ(markName(static_cast<tavrel_mark_e>(c.mark)), c.name) << c.mark;

    struct ModelCase {
        int model;
        const char* name;
    } models[] = {{0, "InvalidModel"}, {7, "Norvane"},       {12, "Norvane"},      {30, "Lamination Module"},
                  {38, "TRAMBLE+"},    {51, "HVT200"},       {52, "InvalidModel"}, {99, "InvalidModel"},
                  {-7, "InvalidModel"}, {1 << 30, "InvalidModel"}};
    for (const ModelCase& c : models)
        EXPECT_STREQ(modelName(static_cast<tavrel_model_e>(c.model)), c.name) << c.model;

    // EXPECT_EQ on const char* compares addresses, not text.
    EXPECT_EQ(modelName(TAVREL_MODEL_TAVREL_OKET), modelName(TAVREL_MODEL_TAVREL_OKET)) << "stable pointers";
    EXPECT_EQ(markName(TAVREL_MARK_SULKA), markName(TAVREL_MARK_SULKA));
}
