#include "core/pivot/Pivot.Olap.h"

#include <algorithm>

#include "core/platform/Platform.Text.h"

namespace Tablora {

void TOlapConnection::SetMockMembers(std::string_view AHierarchy, const std::vector<std::string>& AMembers) {
  const std::string Key = AsciiUpper(AHierarchy);
  for (auto& Entry : FMockMembers)
    if (Entry.first == Key) {
      Entry.second = AMembers;
      return;
    }
  FMockMembers.emplace_back(Key, AMembers);
}

void TOlapConnection::SetMockMeasure(std::string_view ATupleKey, double AValue) {
  FMockMeasures[AsciiUpper(ATupleKey)] = AValue;
}

std::string TOlapConnection::ResolveMember(std::string_view AExpr) const { return Trim(AExpr); }

std::string TOlapConnection::TupleKey(const std::vector<std::string>& AExprs) {
  std::string Key;
  for (size_t I = 0; I < AExprs.size(); ++I) {
    if (I > 0) Key += '|';
    Key += AsciiUpper(TrimView(AExprs[I]));
  }
  return Key;
}

TCellValue TOlapConnection::EvaluateCubeValue(const std::vector<std::string>& AExprs) const {
  const auto It = FMockMeasures.find(TupleKey(AExprs));
  if (It == FMockMeasures.end()) return TCellValue::FromError(TCellErrorCode::ceNA);
  return TCellValue::FromNumber(It->second);
}

int32_t TOlapConnection::MockMemberCount(std::string_view AHierarchy) const {
  const std::string Key = AsciiUpper(TrimView(AHierarchy));
  for (const auto& Entry : FMockMembers)
    if (Entry.first == Key) return static_cast<int32_t>(Entry.second.size());
  return 0;
}

const std::vector<std::string>* TOlapConnection::FirstMockMembers() const {
  return FMockMembers.empty() ? nullptr : &FMockMembers.front().second;
}

int32_t TOlapConnectionList::Add(std::unique_ptr<TOlapConnection> AConn) {
  if (!AConn) return -1;
  FItems.push_back(std::move(AConn));
  return Count() - 1;
}

TOlapConnection* TOlapConnectionList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    throw Exception(FormatMessage("List index out of bounds (%d)", std::to_string(AIndex)));
  return FItems[static_cast<size_t>(AIndex)].get();
}

TOlapConnection* TOlapConnectionList::FindById(std::string_view AId) const {
  for (const auto& C : FItems)
    if (SameText(C->Id(), AId)) return C.get();
  return nullptr;
}

void TPivotOlap::MaterializeCache(const TOlapConnection* AConn, TPivotCache* ACache) {
  if (AConn == nullptr || ACache == nullptr) return;
  ACache->SetFieldNames({"Member", "Value"});
  std::vector<std::vector<TCellValue>> Rows;
  if (const auto* Members = AConn->FirstMockMembers())
    for (const auto& M : *Members) Rows.push_back({TCellValue::FromText(M), AConn->EvaluateCubeValue({M})});
  ACache->Rows() = std::move(Rows);
  ACache->SetSourceKind(TPivotCacheSourceKind::pcsOlap);
  ACache->SetConnectionId(AConn->Id());
}

}  // namespace Tablora
