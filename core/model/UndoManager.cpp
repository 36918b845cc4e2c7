#include "core/model/UndoManager.h"

#include <utility>

namespace Tablora {

IUndoCommand::~IUndoCommand() = default;

TUndoManager::TUndoManager(int32_t AMaxLevels) : FMaxLevels(AMaxLevels) {}

void TUndoManager::ExecuteCommand(std::shared_ptr<IUndoCommand> ACommand) {
  if (!ACommand) return;
  if (!FEnabled) {
    ACommand->Execute();
    return;
  }
  ACommand->Execute();
  FUndoStack.push_back(std::move(ACommand));
  FRedoStack.clear();
  while (!FUndoStack.empty() && static_cast<int64_t>(FUndoStack.size()) > FMaxLevels) FUndoStack.pop_front();
  Changed();
}

void TUndoManager::Undo() {
  if (!CanUndo()) return;
  // Off the stack before it runs: a command that fails leaves the history.
  std::shared_ptr<IUndoCommand> Command = std::move(FUndoStack.back());
  FUndoStack.pop_back();
  Command->Undo();
  FRedoStack.push_back(std::move(Command));
  Changed();
}

void TUndoManager::Redo() {
  if (!CanRedo()) return;
  std::shared_ptr<IUndoCommand> Command = std::move(FRedoStack.back());
  FRedoStack.pop_back();
  Command->Execute();
  FUndoStack.push_back(std::move(Command));
  Changed();
}

void TUndoManager::Clear() {
  FUndoStack.clear();
  FRedoStack.clear();
  Changed();
}

void TUndoManager::Changed() {
  if (FOnChanged) FOnChanged(this);
}

}  // namespace Tablora
