#include "core/platform/Platform.DateText.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/platform/Platform.Clock.h"
#include "core/platform/Platform.Date.h"
#include "core/platform/Platform.FormatSettings.h"

namespace Tablora {
namespace {

struct Case {
  const char* Text;
  int32_t Y, M, D;  // 0: no date
  double Seconds;   // of the time of day; -1: no time
};

class DateTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockSource([] { return 45351.75; });  // in 2024
  }
  void TearDown() override { SetClockSource({}); }

  static void Check(std::initializer_list<Case> Cases) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.Text);
      TDateTimeText R;
      ASSERT_TRUE(TryParseDateTimeText(C.Text, R));
      EXPECT_EQ(R.HasDate, C.Y != 0);
      if (C.Y != 0) {
        double Serial = 0;
        ASSERT_TRUE(TryEncodeDate(C.Y, C.M, C.D, Serial));
        EXPECT_EQ(R.Date, Serial);
      }
      EXPECT_EQ(R.HasTime, C.Seconds >= 0);
      if (C.Seconds >= 0) {
        EXPECT_DOUBLE_EQ(R.Time, C.Seconds / 86400.0);
      }
    }
  }

  static void CheckRejected(std::initializer_list<const char*> Texts) {
    for (const char* Text : Texts) {
      SCOPED_TRACE(Text);
      TDateTimeText R;
      EXPECT_FALSE(TryParseDateTimeText(Text, R));
    }
  }
};

TEST_F(DateTextTest, InvariantSettings) {
  Check({
      {"2024-02-29", 2024, 2, 29, -1},
      {"  2/29/2024 ", 2024, 2, 29, -1},
      {"2-29-2024", 2024, 2, 29, -1},
      {"2024/2/29", 2024, 2, 29, -1},
      {"2/29/24", 2024, 2, 29, -1},
      {"1/1/29", 2029, 1, 1, -1},
      {"1/1/30", 1930, 1, 1, -1},
      {"1/1/0024", 24, 1, 1, -1},
      {"2/29", 2024, 2, 29, -1},
      {"2/2024", 2024, 2, 1, -1},
      {"29 Feb 2024", 2024, 2, 29, -1},
      {"February 29, 2024", 2024, 2, 29, -1},
      {"feb. 29 2024", 2024, 2, 29, -1},
      {"29-FEB-24", 2024, 2, 29, -1},
      {"2024 Feb 29", 2024, 2, 29, -1},
      {"Feb 2024", 2024, 2, 1, -1},
      {"29 Feb", 2024, 2, 29, -1},
      {"2024-02-29 18:30", 2024, 2, 29, 18 * 3600 + 30 * 60},
      {"2/29/2024 6:30:15 PM", 2024, 2, 29, 18 * 3600 + 30 * 60 + 15},
      {"18:30", 0, 0, 0, 18 * 3600 + 30 * 60},
      {"6:30am", 0, 0, 0, 6 * 3600 + 30 * 60},
      {"12:00 AM", 0, 0, 0, 0},
      {"12:00 PM", 0, 0, 0, 12 * 3600},
      {"10:30:15.5", 0, 0, 0, 10 * 3600 + 30 * 60 + 15.5},
  });
  CheckRejected({"", "  ", "abc", "2023-02-29", "13/1/2024", "29.02.2024", "2/29-2024", "1/2/3/4",
                 "2024-02-29x", "2024-02-29T10:00", "-2/29/2024", "2/29/2024-", "Feb29 2024", "Foo 29 2024",
                 "29 Feb Mar", "10000-01-01", "1234567890/1/1", "24:00", "10:60", "13:00 PM", "10:30 XM", "10:",
                 "2/29/2024 10", "45351", "1.5",
                 // Excel reads a year-first date only without blanks around it.
                 " 2024-01-10 ", "2024-01-10 "});
  Check({{" 1:30 ", 0, 0, 0, 5400}, {"2024-01-10 1:30", 2024, 1, 10, 5400}});
}

TEST_F(DateTextTest, RegionalSettings) {
  TFormatSettings German;
  German.ShortDateFormat = "dd.MM.yyyy";
  German.DateSeparator = ".";
  German.DecimalSeparator = ",";
  German.LongMonthNames[2] = "März";
  German.ShortMonthNames[2] = "Mär";
  {
    TScopedFormatSettings Scope(German);
    Check({
        {"29.02.2024", 2024, 2, 29, -1},
        {"1.3.24", 2024, 3, 1, -1},
        {"1. MÄRZ 2024", 2024, 3, 1, -1},
        {"1-mär-2024", 2024, 3, 1, -1},
        {"2024-02-29", 2024, 2, 29, -1},
        {"29.02.2024 10:30:15,25", 2024, 2, 29, 10 * 3600 + 30 * 60 + 15.25},
    });
    CheckRejected({"2/29/2024", "1,5"});
  }
  TFormatSettings Iso;
  Iso.ShortDateFormat = "yyyy-MM-dd";
  Iso.DateSeparator = "-";
  Iso.TimeAMString = "vorm.";
  Iso.TimePMString = "nachm.";
  TScopedFormatSettings Scope(Iso);
  Check({
      {"24-02-29", 2024, 2, 29, -1},
      {"02-29", 2024, 2, 29, -1},
      {"6:00 nachm.", 0, 0, 0, 18 * 3600},
  });
}

}  // namespace
}  // namespace Tablora
