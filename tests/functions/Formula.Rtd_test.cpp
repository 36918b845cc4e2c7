// The real-time-data hub without subscriptions.
#include "core/functions/Formula.Rtd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tablora {
namespace {

TEST(RtdHubTest, TopicKeyText) {
  std::vector<std::string> Topics{"IBM", "Last"};
  EXPECT_EQ(TRtdTopicKey::Make("my.rtd", "", Topics).ToString(), std::string("my.rtd\x02\x02IBM\x01Last"));
}

TEST(RtdHubTest, NothingSubscribedNothingReported) {
  TTabloraRtdHub Hub;
  EXPECT_FALSE(Hub.OnDirty());
  int Calls = 0;
  Hub.SetOnDirty([&](int32_t, int32_t, int32_t) { ++Calls; });
  std::vector<std::string> Topics{"IBM"};
  Hub.NotifyUpdate("my.rtd", "", Topics);
  Hub.NotifyUpdateAll();
  Hub.ClearSubscriptions();
  Hub.NotifyUpdateAll();
  EXPECT_EQ(Calls, 0);
}

}  // namespace
}  // namespace Tablora
