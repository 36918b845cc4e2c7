#include "core/io/Cloud.SyncEngine.h"

#include "core/model/Cell.h"
#include "core/model/Worksheet.h"

namespace Tablora {

void TTabloraSyncEngine::Connect(const std::string& ADocumentId) {
  FDocumentId = ADocumentId;
  if (FApiClient && FWorkbook) FApiClient->DownloadDocument(ADocumentId, *FWorkbook);
  FLocalVersion = 0;
}

void TTabloraSyncEngine::PushPatch(const TCellPatch& APatch) {
  ++FLocalVersion;
  TCellPatch Copy = APatch;
  Copy.Version = FLocalVersion;
  FPendingPatches.push_back(std::move(Copy));
}

void TTabloraSyncEngine::ApplyRemotePatch(const TCellPatch& APatch) {
  if (APatch.Version <= FLocalVersion) return;
  if (TWorksheet* Sheet = FWorkbook ? FWorkbook->GetSheet(APatch.SheetIndex) : nullptr) {
    TCell Cell = TCell::CreateEmpty();
    Cell.Value = APatch.Value;
    Sheet->SetCell(APatch.Address, Cell);
  }
  FLocalVersion = APatch.Version;
}

void TTabloraSyncEngine::Sync() {
  if (FApiClient && FWorkbook) FApiClient->UploadDocument(FDocumentId, *FWorkbook);
  FPendingPatches.clear();
}

}  // namespace Tablora
