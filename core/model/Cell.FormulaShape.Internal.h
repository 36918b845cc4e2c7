// The shape of a formula text: the text with each reference it reads written
// as its "$" flags and its corners, relative ones as offsets from the cell
// that owns the formula. A column filled with one formula has one shape, so
// the evaluator shares one parsed tree by it and the cell store keeps the
// texts of such a column once, rendered again at each cell when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tablora {

// The byte that marks a reference in a shape; a text that holds it has none.
inline constexpr char FormulaShapeMark = '\x01';

// The shape of a formula owned by (HostCol, HostRow), read in one pass over
// the bytes without tokens: the text is cut where the tokenizer cuts it,
// every reference it would read (a cell, a range of cells, whole columns or
// rows, with or without a plain sheet name) becomes its "$" flags and its
// corners as offsets from the owning cell where relative, and everything else
// is kept as written. False, and the tokenizer decides, for anything whose
// reading needs more than that. Texts with equal shapes have equal
// position-free token keys.
bool FormulaShapeKey(std::string_view Formula, int32_t HostCol, int32_t HostRow, std::string& Key);

// The text a shape stands for at (HostCol, HostRow), references written in
// capitals without leading zeros or blanks; false when a reference falls off
// the sheet there or the shape is not one FormulaShapeKey writes.
bool RenderFormulaShape(std::string_view Key, int32_t HostCol, int32_t HostRow, std::string& Text);
// Room the text of a shape of KeyBytes bytes may need: a reference takes at
// most 25 bytes rendered and at least 11 in the shape.
inline size_t RenderedShapeBound(size_t KeyBytes) { return KeyBytes * 2 + 16; }
// The same into Out, which has room for RenderedShapeBound bytes; ALength
// is the text's length.
bool RenderFormulaShape(std::string_view Key, int32_t HostCol, int32_t HostRow, char* Out, size_t& ALength);

// The shape of Text at the cell when rendering it there gives Text back byte
// for byte and it reads at least one reference; Scratch is spare room.
bool ExactFormulaShape(std::string_view Text, int32_t HostCol, int32_t HostRow, std::string& Key,
                       std::string& Scratch);

}  // namespace Tablora
