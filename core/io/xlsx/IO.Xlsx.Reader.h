// Reads an XLSX package (a zip archive of SpreadsheetML parts) into a
// workbook. The package is read into a fresh workbook that replaces the
// caller's content only when every part was read; a failed load raises
// Tablora::Exception naming the part and the cause ("xl/styles.xml:
// malformed XML") and leaves the caller's workbook as it was.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/xlsx/IO.Xlsx.SharedStrings.h"
#include "core/model/Theme.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Export.h"

namespace Tablora {

class TXlsxPackage;

// What one load may take; a package beyond any of them is refused.
struct TABLORA_API TXlsxReadLimits {
  uint64_t MaxEntries = 10000;
  // Bytes of one part, counted while inflating.
  uint64_t MaxPartBytes = 512ull << 20;
  // Bytes of all parts read, counted while inflating (the package itself
  // is held in memory as well and may not be larger).
  uint64_t MaxTotalBytes = 4ull << 30;
  uint64_t MaxCells = 16777216;
  uint64_t MaxSharedStrings = 16777216;
};

class TABLORA_API TXlsxReader {
 public:
  static void LoadFromStream(TWorkbook& Workbook, std::istream& Stream, const TXlsxReadLimits& Limits = {});
  // Opens the file for shared reading (OpenSharedReadStream); a missing file
  // raises "File not found: %s" before the workbook is touched.
  static void LoadFromFile(TWorkbook& Workbook, const std::string& FileName, const TXlsxReadLimits& Limits = {});

  // The part readers, open to tests and fuzzing. They raise EXmlError
  // (IO.Xml.Internal.h) with the cause only.
  //
  // The first entry whose name equals the path ignoring case; empty when none.
  static std::string ReadPart(TXlsxPackage& Zip, std::string_view Path);
  // Colours in the file's order when at least four scheme entries are found;
  // the major and minor latin typefaces when not empty.
  static void ReadThemePart(std::string_view Bytes, TTabloraTheme& Theme);
  // The last six characters as RRGGBB, opaque; fewer, or digits that are not
  // hexadecimal, give opaque black.
  static uint32_t ParseThemeHexColor(std::string_view Text);
  // One item per si, in order. Indexed colours of runs go through the styles
  // part's palette when given.
  static void ReadSharedStringsPart(std::string_view Bytes, TSharedStringTable& Table,
                                    const TXlsxReadLimits& Limits = {},
                                    const std::vector<uint32_t>* IndexedColors = nullptr);
};

}  // namespace Tablora
