#include "core/model/Comments.h"

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

int32_t ColOf(uint64_t Packed) { return static_cast<int32_t>(Packed & 0xFFFFu); }
int32_t RowOf(uint64_t Packed) { return static_cast<int32_t>(Packed >> 16); }

}  // namespace

std::string TCellCommentList::Key(int32_t ACol, int32_t ARow) { return TCellAddress::Create(ACol, ARow).ToKey(); }

bool TCellCommentList::TryPack(int32_t ACol, int32_t ARow, TPackedCell& APacked) {
  if (!TCellAddress::Create(ACol, ARow).IsValid()) return false;
  APacked = (static_cast<uint64_t>(ARow) << 16) | static_cast<uint64_t>(ACol);
  return true;
}

void TCellCommentList::SetComment(int32_t ACol, int32_t ARow, const std::string& AAuthor, const std::string& AText) {
  TPackedCell Cell;
  if (!TryPack(ACol, ARow, Cell)) return;
  if (TrimView(AText).empty())
    FItems.erase(Cell);
  else
    FItems.insert_or_assign(Cell, TCellComment::Create(AAuthor, AText));
}

bool TCellCommentList::TryGet(int32_t ACol, int32_t ARow, TCellComment& AComment) const {
  AComment = TCellComment{};
  TPackedCell Cell;
  if (!TryPack(ACol, ARow, Cell)) return false;
  auto It = FItems.find(Cell);
  if (It == FItems.end()) return false;
  AComment = It->second;
  return true;
}

bool TCellCommentList::HasComment(int32_t ACol, int32_t ARow) const {
  TPackedCell Cell;
  return TryPack(ACol, ARow, Cell) && FItems.contains(Cell);
}

void TCellCommentList::ClearComment(int32_t ACol, int32_t ARow) {
  TPackedCell Cell;
  if (TryPack(ACol, ARow, Cell)) FItems.erase(Cell);
}

std::vector<std::string> TCellCommentList::GetKeys() const {
  std::vector<std::string> Keys;
  Keys.reserve(FItems.size());
  for (const auto& [Cell, Comment] : FItems) Keys.push_back(Key(ColOf(Cell), RowOf(Cell)));
  return Keys;
}

bool TCellCommentList::GetCommentByKey(std::string_view AKey, TCellComment& AComment) const {
  AComment = TCellComment{};
  TCellAddress Address = TCellAddress::FromKey(AKey);
  // Only the key exactly as Key writes it names a comment.
  if (!Address.IsValid() || Address.ToKey() != AKey) return false;
  return TryGet(Address.Col, Address.Row, AComment);
}

template <typename TMap>
void TCellCommentList::Rebuild(TMap AMapCell) {
  std::unordered_map<TPackedCell, TCellComment> Old;
  Old.swap(FItems);
  FItems.reserve(Old.size());
  for (auto& [Cell, Comment] : Old) {
    int32_t Col = ColOf(Cell), Row = RowOf(Cell);
    TPackedCell NewCell;
    // A comment pushed off the sheet or into a deleted band is dropped.
    if (AMapCell(Col, Row) && TryPack(Col, Row, NewCell)) FItems.insert_or_assign(NewCell, std::move(Comment));
  }
}

void TCellCommentList::ShiftRows(int32_t AAt, int32_t ACount) {
  if (ACount == 0 || FItems.empty()) return;
  Rebuild([&](int32_t&, int32_t& Row) {
    bool Deleted = false;
    Row = ShiftIndex(Row, AAt, ACount, Deleted);
    return !Deleted;
  });
}

void TCellCommentList::ShiftColumns(int32_t AAt, int32_t ACount) {
  if (ACount == 0 || FItems.empty()) return;
  Rebuild([&](int32_t& Col, int32_t&) {
    bool Deleted = false;
    Col = ShiftIndex(Col, AAt, ACount, Deleted);
    return !Deleted;
  });
}

void TCellCommentList::MoveRows(int32_t AStart, int32_t ACount, int32_t ADest) {
  if (ACount < 1 || ADest == AStart || FItems.empty()) return;
  Rebuild([&](int32_t&, int32_t& Row) {
    Row = MoveIndex(Row, AStart, ACount, ADest);
    return true;
  });
}

void TCellCommentList::MoveColumns(int32_t AStart, int32_t ACount, int32_t ADest) {
  if (ACount < 1 || ADest == AStart || FItems.empty()) return;
  Rebuild([&](int32_t& Col, int32_t&) {
    Col = MoveIndex(Col, AStart, ACount, ADest);
    return true;
  });
}

}  // namespace Tablora
