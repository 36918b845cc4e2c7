// Package paths of the XLSX readers: reading a part by path, resolving a
// relationship target against the part that names it, and the name of a
// part's relationships part. Paths use "/" and have no leading "/".
#pragma once

#include <string>
#include <string_view>

namespace Tablora {

class TXlsxPackage;

// The part's bytes, empty when the package has no such part; names match
// ignoring letter case and slash direction, and one leading "/".
std::string XlsxReadZipPart(TXlsxPackage& Zip, std::string_view Path);
// "../media/image1.png" from xl/drawings/drawing1.xml gives
// xl/media/image1.png; a target beginning with "/" is package-absolute; ".."
// above the root stays at the root.
std::string XlsxResolvePartTarget(std::string_view Source, std::string_view Target);
// xl/worksheets/sheet1.xml gives xl/worksheets/_rels/sheet1.xml.rels.
std::string XlsxRelsPathOf(std::string_view Path);

}  // namespace Tablora
