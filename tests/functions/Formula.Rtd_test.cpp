// The real-time-data hub and RTD: the provider, registered servers, the
// subscriptions and the evaluator's re-evaluation of subscribed cells.
#include "core/functions/Formula.Rtd.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/ExternalData.h"
#include "tests/support/FormulaCases.h"

namespace Tablora {
namespace {

using namespace TestSupport;
using Strings = std::vector<std::string>;

std::string Joined(const Strings& Topics) {
  std::string Out;
  for (const std::string& T : Topics) Out += (Out.empty() ? "" : ",") + T;
  return Out;
}

// Answers from a table of topic -> value; a topic not in it answers false.
class TTestProvider : public ITabloraRtdProvider {
 public:
  std::map<std::string, TCellValue> Values;
  Strings Calls;  // "connect:topics" and "get:topics", in order

  bool GetValue(const std::string&, const std::string&, const Strings& ATopics, TCellValue& AValue) override {
    Calls.push_back("get:" + Joined(ATopics));
    const auto It = Values.find(Joined(ATopics));
    if (It == Values.end()) return false;
    AValue = It->second;
    return true;
  }
  void Connect(const std::string&, const std::string&, const Strings& ATopics) override {
    Calls.push_back("connect:" + Joined(ATopics));
  }
};

// Records its calls into a log it shares with the test, which outlives it.
struct TServerLog {
  int Starts = 0;
  int Terminates = 0;
  Strings Connects;  // "id:topics"
  bool FailStart = false;
  bool ThrowOnConnect = false;
  TCellValue Answer = TCellValue::FromNumber(42);
};

class TTestServer : public ITabloraRtdServer {
 public:
  explicit TTestServer(std::shared_ptr<TServerLog> ALog) : FLog(std::move(ALog)) {}
  bool ServerStart() override {
    ++FLog->Starts;
    return !FLog->FailStart;
  }
  TCellValue ConnectData(int32_t ATopicId, const Strings& ATopics, bool& AGetNewValues) override {
    EXPECT_TRUE(AGetNewValues);
    FLog->Connects.push_back(std::to_string(ATopicId) + ":" + Joined(ATopics));
    if (FLog->ThrowOnConnect) throw std::runtime_error("no data");
    return FLog->Answer;
  }
  void ServerTerminate() override { ++FLog->Terminates; }

 private:
  std::shared_ptr<TServerLog> FLog;
};

class RtdTest : public TFormulaCasesTest {
 protected:
  void SetUp() override { Book.SetRtdProvider(Provider); }

  // Registers the test server under ProgId, counting the servers created.
  void RegisterServer(const char* ProgId) {
    Evaluator.RtdHub().Servers().Register(ProgId, [this] {
      ++Created;
      return std::make_shared<TTestServer>(Log);
    });
  }

  std::shared_ptr<TTestProvider> Provider = std::make_shared<TTestProvider>();
  std::shared_ptr<TServerLog> Log = std::make_shared<TServerLog>();
  int Created = 0;
};

TEST(RtdHubTest, TopicKeys) {
  const Strings Two{"a", "b"}, One{std::string("a\x01" "b")};
  EXPECT_EQ(TTabloraRtdHub::TopicKeyStr("my.rtd", "", Two), std::string("my.rtd\x02\x02" "a\x01" "b"));
  EXPECT_EQ(TTabloraRtdHub::TopicKeyStr("p", "s", Two), TTabloraRtdHub::TopicKeyStr("p", "s", One));
  EXPECT_NE(TTabloraRtdHub::TopicKeyStr("p", "s", Two), TTabloraRtdHub::TopicKeyStr("P", "s", Two));
}

TEST_F(RtdTest, ArgumentsAndErrors) {
  Provider->Values["IBM"] = TCellValue::FromNumber(101.5);
  Provider->Values["text"] = TCellValue::FromText("up");
  Set("A1", "IBM");
  RunCases({
      {"=RTD()", "e:#N/A"},
      {"=RTD(\"my.rtd\",\"\")", "e:#N/A"},
      {"=RTD(\"my.rtd\",\"\",\"IBM\")", "n:101.5"},
      {"=RTD(\" my.rtd \",\"\",A1)", "n:101.5"},
      {"=RTD(\"my.rtd\",\"\",\"text\")", "t:up"},
      {"=RTD(1/0,\"\",\"IBM\")", "e:#DIV/0!"},
      {"=RTD(\"my.rtd\",NA(),\"IBM\")", "e:#N/A"},
      {"=RTD(\"my.rtd\",\"\",\"IBM\",1/0)", "e:#DIV/0!"},
      {"=RTD(\"  \",\"\",\"IBM\")", "e:#N/A"},
      {"=RTD(\"my.rtd\",\"\",\"nothing\")", "e:#N/A"},  // no answer, no server, no last value
  });
}

TEST_F(RtdTest, ProviderConnectsOnceAndKeepsTheLastValue) {
  Provider->Values["IBM"] = TCellValue::FromNumber(1);
  Set("A1", "=RTD(\"my.rtd\",\"\",\"IBM\")");
  Set("A2", "=RTD(\"my.rtd\",\"\",\"IBM\")");
  Recalc();
  EXPECT_EQ(Provider->Calls, (Strings{"connect:IBM", "get:IBM", "get:IBM"}));

  // No answer now: the last value stays.
  Provider->Values.clear();
  Evaluator.NotifyRtdUpdateAll();
  EXPECT_EQ(Show(Value("A1")), "n:1");
  EXPECT_EQ(Show(Value("A2")), "n:1");

  // After a reset the topic is connected again and has no last value.
  Evaluator.Reset();
  Provider->Calls.clear();
  Recalc();
  EXPECT_EQ(Provider->Calls, (Strings{"connect:IBM", "get:IBM", "get:IBM"}));
  EXPECT_EQ(Show(Value("A1")), "e:#N/A");
}

TEST_F(RtdTest, NotifyUpdateReportsCellsInTheOrderFirstEvaluated) {
  TTabloraRtdHub& Hub = Evaluator.RtdHub();
  const Strings Topics{"IBM"};
  Hub.Evaluate("my.rtd", "", Topics, nullptr, 0, 3, 7);
  Hub.Evaluate("my.rtd", "", Topics, nullptr, 1, 2, 1);
  Hub.Evaluate("my.rtd", "", Topics, nullptr, 0, 3, 7);  // already subscribed
  Hub.Evaluate("my.rtd", "", {"MSFT"}, nullptr, 0, 9, 9);
  Hub.Evaluate("my.rtd", "", Topics, nullptr, 0, 0, 0);  // no cell: nothing subscribed
  Strings Reported;
  Hub.SetOnDirty([&](int32_t S, int32_t C, int32_t R) {
    Reported.push_back(std::to_string(S) + "/" + std::to_string(C) + "/" + std::to_string(R));
  });
  Hub.NotifyUpdate("my.rtd", "", Topics);
  EXPECT_EQ(Reported, (Strings{"0/3/7", "1/2/1"}));
  Reported.clear();
  Hub.NotifyUpdate("other", "", Topics);
  EXPECT_TRUE(Reported.empty());
  Hub.NotifyUpdateAll();
  EXPECT_EQ(Reported, (Strings{"0/3/7", "1/2/1", "0/9/9"}));
  Reported.clear();
  Hub.ClearSubscriptions();
  Hub.NotifyUpdateAll();
  EXPECT_TRUE(Reported.empty());
}

TEST_F(RtdTest, RegisteredServerStartsOncePerProgIdAndNumbersTopics) {
  RegisterServer("Test.Rtd");
  Set("A1", "=RTD(\"Test.Rtd\",\"\",\"a\")");
  Set("A2", "=RTD(\" test.RTD \",\"\",\"a\")");  // the same server, another topic (case kept)
  Set("A3", "=RTD(\"Test.Rtd\",\"\",\"b\",\"c\")");
  Recalc();
  EXPECT_EQ(Created, 1);
  EXPECT_EQ(Log->Starts, 1);
  EXPECT_EQ(Log->Connects, (Strings{"1:a", "2:a", "3:b,c"}));
  EXPECT_EQ(Show(Value("A1")), "n:42");

  // A topic is read once, then from its last value.
  Log->Answer = TCellValue::FromText("later");
  Recalc();
  Evaluator.NotifyRtdUpdateAll();
  EXPECT_EQ(Log->Connects.size(), 3u);
  EXPECT_EQ(Show(Value("A3")), "n:42");

  // Cleared subscriptions read each topic again under the number it had.
  Evaluator.Reset();
  Log->Connects.clear();
  Recalc();
  EXPECT_EQ(Log->Connects, (Strings{"1:a", "2:a", "3:b,c"}));
  EXPECT_EQ(Show(Value("A1")), "t:later");
  EXPECT_EQ(Log->Starts, 1);
  EXPECT_EQ(Log->Terminates, 0);
}

TEST_F(RtdTest, DestroyingTheHubTerminatesStartedServers) {
  auto Hub = std::make_unique<TTabloraRtdHub>();
  int Made = 0;
  Hub->Servers().Register("Test.Rtd", [&] {
    ++Made;
    return std::make_shared<TTestServer>(Log);
  });
  TCellValue V;
  EXPECT_TRUE(Hub->TryComGetValue("Test.Rtd", "", {"a"}, V));
  EXPECT_TRUE(Hub->TryComGetValue("TEST.RTD", "", {"b"}, V));
  EXPECT_EQ(Log->Terminates, 0);
  Hub.reset();
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(Log->Terminates, 1);
}

TEST_F(RtdTest, UnregisteredOrFailingServersAreNotTriedAgainUntilCleared) {
  Set("A1", "=RTD(\"Test.Rtd\",\"\",\"a\")");
  Recalc();
  EXPECT_EQ(Show(Value("A1")), "e:#N/A");
  // Registered only now: the failed lookup stands until the subscriptions go.
  RegisterServer("Test.Rtd");
  Recalc();
  EXPECT_EQ(Show(Value("A1")), "e:#N/A");
  EXPECT_EQ(Created, 0);
  Evaluator.Reset();
  Recalc();
  EXPECT_EQ(Show(Value("A1")), "n:42");
  EXPECT_EQ(Created, 1);

  // A server that does not start is released and not started again.
  RegisterServer("Fails.Rtd");
  Log->FailStart = true;
  Set("A2", "=RTD(\"Fails.Rtd\",\"\",\"a\")");
  Recalc();
  Recalc();
  EXPECT_EQ(Show(Value("A2")), "e:#N/A");
  EXPECT_EQ(Created, 2);
  EXPECT_EQ(Log->Starts, 2);
  EXPECT_EQ(Log->Terminates, 1);
}

TEST_F(RtdTest, ConnectDataThatFailsFallsBackToTheLastValue) {
  RegisterServer("Test.Rtd");
  Log->ThrowOnConnect = true;
  Set("A1", "=RTD(\"Test.Rtd\",\"\",\"a\")");
  Recalc();
  EXPECT_EQ(Show(Value("A1")), "e:#N/A");
  // The provider answered once: that is the topic's last value, also for the server.
  Provider->Values["a"] = TCellValue::FromNumber(7);
  Recalc();
  Provider->Values.clear();
  Recalc();
  EXPECT_EQ(Show(Value("A1")), "n:7");
  EXPECT_EQ(Log->Connects, (Strings{"1:a"}));

  // What a server answers becomes a cell value.
  TTabloraRtdHub Hub;
  auto Answers = std::make_shared<TServerLog>();
  Hub.Servers().Register("x", [&] { return std::make_shared<TTestServer>(Answers); });
  const std::pair<TCellValue, const char*> Cases[] = {
      {TCellValue(), "e:#N/A"},
      {TCellValue::FromNumber(std::numeric_limits<double>::infinity()), "e:#NUM!"},
      {TCellValue::FromFormula("=1+1"), "t:=1+1"},
      {TCellValue::FromBoolean(true), "b:TRUE"},
      {TCellValue::FromText(std::string(32768, 'x')), "e:#VALUE!"},
  };
  int Topic = 0;
  for (const auto& [Answer, Expected] : Cases) {
    Answers->Answer = Answer;
    TCellValue V;
    EXPECT_TRUE(Hub.TryComGetValue("x", "", {std::to_string(++Topic)}, V));
    EXPECT_EQ(Show(V), Expected);
  }
}

TEST_F(RtdTest, NotifyRtdUpdateAllRecalculatesSubscribedCellsAndDependents) {
  Provider->Values["a"] = TCellValue::FromNumber(1);
  Provider->Values["b"] = TCellValue::FromNumber(10);
  Set("A1", "=RTD(\"p\",\"\",\"a\")");
  Set("B1", "=A1*2");
  // Subscribes to "b" only once A1 is above 1: during the walk below.
  Set("C1", "=IF(A1>1,RTD(\"p\",\"\",\"b\"),0)");
  Recalc();
  EXPECT_EQ(Show(Value("C1")), "n:0");

  Provider->Values["a"] = TCellValue::FromNumber(5);
  Provider->Calls.clear();
  Evaluator.NotifyRtdUpdateAll();
  EXPECT_EQ(Show(Value("A1")), "n:5");
  EXPECT_EQ(Show(Value("B1")), "n:10");
  EXPECT_EQ(Show(Value("C1")), "n:10");
  // The walk covered the topic it started with, once per cell.
  EXPECT_EQ(Provider->Calls, (Strings{"get:a", "connect:b", "get:b"}));

  Provider->Values["b"] = TCellValue::FromNumber(20);
  const Strings B{"b"};
  Evaluator.NotifyRtdUpdate("p", "", B);
  EXPECT_EQ(Show(Value("C1")), "n:20");
}

}  // namespace
}  // namespace Tablora
