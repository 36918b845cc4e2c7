#include "core/io/Cloud.ApiClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/io/IO.Native.h"

namespace Tablora {

bool TTabloraCloudApiClient::Login(const std::string&, const std::string&) {
  FAuthToken.clear();
  return false;
}

bool TTabloraCloudApiClient::IsAcceptableId(const std::string& AId) {
  if (AId.empty() || AId == "." || AId == "..") return false;
  return AId.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::string TTabloraCloudApiClient::DocumentFolder() {
  std::error_code Ec;
  const std::filesystem::path Base = std::filesystem::temp_directory_path(Ec);
  if (Ec) return {};
  const std::string Folder = (Base / ("tablora-cloud-" + std::to_string(::geteuid()))).string();
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Another user may have made the name first, or a link in its place.
  struct stat St {};
  if (::lstat(Folder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::geteuid() ||
      (St.st_mode & 0077) != 0)
    return {};
  return Folder + "/";
}

void TTabloraCloudApiClient::DownloadDocument(const std::string& AId, TWorkbook& AWorkbook) const {
  if (!IsAcceptableId(AId)) return;
  const std::string Folder = DocumentFolder();
  if (Folder.empty()) return;
  const std::string File = Folder + AId + ".tbq";
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(File, Ec)) return;
  TTbqIO::LoadFromFile(AWorkbook, File);
}

void TTabloraCloudApiClient::UploadDocument(const std::string& AId, TWorkbook& AWorkbook) const {
  if (!IsAcceptableId(AId)) return;
  const std::string Folder = DocumentFolder();
  if (Folder.empty()) return;
  TTbqIO::SaveToFile(AWorkbook, Folder + AId + ".tbq");
}

}  // namespace Tablora
