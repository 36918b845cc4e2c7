#include "core/platform/Platform.NumberText.h"

#include <gtest/gtest.h>

#include "core/platform/Platform.FormatSettings.h"

namespace Tablora {
namespace {

TEST(NumberText, ReadsPlainNumbersUnderTheDecimalSeparator) {
  struct Case {
    const char* Text;
    const char* Separator;
    bool Ok;
    double Value;
  };
  for (const Case& C : std::vector<Case>{
           {" 7 ", ".", true, 7},
           {"-2.5", ".", true, -2.5},
           {"+.5", ".", true, 0.5},
           {"5.", ".", true, 5},
           {"1e3", ".", true, 1000},
           {"1.5E-2", ".", true, 0.015},
           {"2,5", ",", true, 2.5},
           {"2.5", ",", false, 0},
           {"1,000", ".", false, 0},
           {"1.2.3", ".", false, 0},
           {"1e", ".", false, 0},
           {"e5", ".", false, 0},
           {"-", ".", false, 0},
           {"", ".", false, 0},
           {"abc", ".", false, 0},
           {"inf", ".", false, 0},
           {"nan", ".", false, 0},
           {"1e999", ".", false, 0},
           {"0x10", ".", false, 0},
           {"5 %", ".", false, 0},
       }) {
    SCOPED_TRACE(C.Text);
    TFormatSettings Settings;
    Settings.DecimalSeparator = C.Separator;
    TScopedFormatSettings Scope(Settings);
    double Value = -1;
    EXPECT_EQ(TryParseNumberText(C.Text, Value), C.Ok);
    if (C.Ok) {
      EXPECT_DOUBLE_EQ(Value, C.Value);
    }
  }
}

}  // namespace
}  // namespace Tablora
