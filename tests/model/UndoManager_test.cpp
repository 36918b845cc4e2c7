#include "core/model/UndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tablora {
namespace {

// Writes "name+" on Execute and "name-" on Undo into a shared log.
class TLoggingCommand : public IUndoCommand {
 public:
  TLoggingCommand(std::string AName, std::vector<std::string>& ALog) : FName(std::move(AName)), FLog(ALog) {}
  void Execute() override {
    if (FailExecute) throw std::runtime_error("execute failed");
    FLog.push_back(FName + "+");
  }
  void Undo() override {
    if (FailUndo) throw std::runtime_error("undo failed");
    FLog.push_back(FName + "-");
  }
  std::string Description() const override { return FName; }
  bool FailExecute = false;
  bool FailUndo = false;

 private:
  std::string FName;
  std::vector<std::string>& FLog;
};

class UndoManagerTest : public ::testing::Test {
 protected:
  UndoManagerTest() {
    Manager.SetOnChanged([this](TObject* Sender) {
      EXPECT_EQ(Sender, &Manager);
      ++Changes;
    });
  }
  std::shared_ptr<TLoggingCommand> Run(const std::string& Name) {
    auto Command = std::make_shared<TLoggingCommand>(Name, Log);
    Manager.ExecuteCommand(Command);
    return Command;
  }
  std::vector<std::string> Log;
  TUndoManager Manager;
  int Changes = 0;
};

TEST_F(UndoManagerTest, LimitDropsTheOldest) {
  Manager.SetMaxLevels(3);
  for (const char* Name : {"a", "b", "c", "d", "e"}) Run(Name);
  EXPECT_EQ(Changes, 5);
  Log.clear();
  for (int I = 0; I < 4; ++I) Manager.Undo();  // the fourth finds nothing
  EXPECT_EQ(Log, (std::vector<std::string>{"e-", "d-", "c-"}));
  EXPECT_EQ(Changes, 8);
  EXPECT_FALSE(Manager.CanUndo());
  EXPECT_TRUE(Manager.CanRedo());
}

TEST_F(UndoManagerTest, DefaultKeepsAHundred) {
  EXPECT_EQ(Manager.MaxLevels(), 100);
  std::weak_ptr<TLoggingCommand> First = Run("first");
  for (int I = 0; I < 100; ++I) Run("x");
  EXPECT_TRUE(First.expired());  // dropped and released
  int Undone = 0;
  while (Manager.CanUndo()) {
    Manager.Undo();
    ++Undone;
  }
  EXPECT_EQ(Undone, 100);
}

TEST_F(UndoManagerTest, UndoRedoAndANewCommandClearsRedo) {
  auto A = Run("a");
  Run("b");
  Manager.Undo();
  Manager.Undo();
  Manager.Redo();  // the same object runs again and is back on the undo stack
  EXPECT_EQ(Log, (std::vector<std::string>{"a+", "b+", "b-", "a-", "a+"}));
  EXPECT_TRUE(Manager.CanRedo());
  Manager.Undo();
  EXPECT_EQ(Log.back(), "a-");
  Run("c");
  EXPECT_FALSE(Manager.CanRedo());
  Manager.Redo();  // nothing to redo
  EXPECT_EQ(Log.back(), "c+");
}

TEST_F(UndoManagerTest, DisabledOnlyRuns) {
  Run("a");
  Manager.SetEnabled(false);
  const int Before = Changes;
  Run("b");
  EXPECT_EQ(Log.back(), "b+");
  EXPECT_EQ(Changes, Before);
  EXPECT_FALSE(Manager.CanUndo());
  Manager.Undo();
  EXPECT_EQ(Log.back(), "b+");
  Manager.SetEnabled(true);  // the history was kept, without "b"
  ASSERT_TRUE(Manager.CanUndo());
  Manager.Undo();
  EXPECT_EQ(Log.back(), "a-");
  EXPECT_FALSE(Manager.CanUndo());
}

TEST_F(UndoManagerTest, NoLevelsKeepsNothingButStillReports) {
  for (int32_t Levels : {0, -5}) {
    SCOPED_TRACE(Levels);
    Manager.SetMaxLevels(Levels);
    Changes = 0;
    std::weak_ptr<TLoggingCommand> Command = Run("a");
    EXPECT_EQ(Log.back(), "a+");
    EXPECT_EQ(Changes, 1);
    EXPECT_FALSE(Manager.CanUndo());
    EXPECT_TRUE(Command.expired());
  }
}

TEST_F(UndoManagerTest, ClearReportsEvenWhenEmpty) {
  Manager.Clear();
  EXPECT_EQ(Changes, 1);
  std::weak_ptr<TLoggingCommand> A = Run("a");
  std::weak_ptr<TLoggingCommand> B = Run("b");
  Manager.Undo();
  Manager.Clear();
  EXPECT_FALSE(Manager.CanUndo());
  EXPECT_FALSE(Manager.CanRedo());
  EXPECT_TRUE(A.expired());
  EXPECT_TRUE(B.expired());
}

TEST_F(UndoManagerTest, FailingExecuteRecordsNothing) {
  Run("a");
  Manager.Undo();
  const int Before = Changes;
  auto Bad = std::make_shared<TLoggingCommand>("bad", Log);
  Bad->FailExecute = true;
  EXPECT_THROW(Manager.ExecuteCommand(Bad), std::runtime_error);
  EXPECT_EQ(Changes, Before);
  EXPECT_FALSE(Manager.CanUndo());
  EXPECT_TRUE(Manager.CanRedo());  // the redo history stays
  Manager.Redo();
  EXPECT_EQ(Log.back(), "a+");
}

TEST_F(UndoManagerTest, FailingUndoOrRedoLeavesTheHistory) {
  struct Case { bool FailOnRedo; };
  for (const Case& C : {Case{false}, Case{true}}) {
    SCOPED_TRACE(C.FailOnRedo ? "redo" : "undo");
    Manager.Clear();
    Run("a");
    auto B = Run("b");
    if (C.FailOnRedo) {
      Manager.Undo();
      B->FailExecute = true;
    } else {
      B->FailUndo = true;
    }
    const int Before = Changes;
    if (C.FailOnRedo) EXPECT_THROW(Manager.Redo(), std::runtime_error);
    else EXPECT_THROW(Manager.Undo(), std::runtime_error);
    EXPECT_EQ(Changes, Before);
    EXPECT_FALSE(Manager.CanRedo());
    EXPECT_EQ(B.use_count(), 1);  // on neither stack
    Manager.Undo();  // the one below is still there
    EXPECT_EQ(Log.back(), "a-");
  }
}

TEST_F(UndoManagerTest, NullCommandIsIgnored) {
  Manager.ExecuteCommand(nullptr);
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(Manager.CanUndo());
}

}  // namespace
}  // namespace Tablora
