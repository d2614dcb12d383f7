// The generated version header: the wide text the code shows is the numbers the resource carries.
#include <gtest/gtest.h>

#include <string>

#include "common/Version.h"

TEST(ProductVersion, TextIsTheFourNumbersOfTheResource)
{
    const std::wstring expected = std::to_wstring(PRODUCT_VERSION_MAJOR) + L"." + std::to_wstring(PRODUCT_VERSION_MINOR) +
                                  L"." + std::to_wstring(PRODUCT_VERSION_PATCH) + L"." +
                                  std::to_wstring(PRODUCT_VERSION_BUILD);
    EXPECT_EQ(std::wstring(kProductVersion), expected);
    const std::string narrow = PRODUCT_VERSION_TEXT;
    EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()), expected);
}
