#include "core/platform/Platform.Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <map>
#include <memory>
#include <tuple>

namespace Tablora {

namespace {

struct TPatternDeleter {
  void operator()(FcPattern* P) const { FcPatternDestroy(P); }
};
using TPattern = std::unique_ptr<FcPattern, TPatternDeleter>;

// Our own configuration rather than the process-wide one of FcInit, so that
// it is released at exit and leaves other users of fontconfig alone.
class TFontConfig {
 public:
  TFontConfig() : FConfig(FcInitLoadConfigAndFonts()) {}
  ~TFontConfig() {
    if (FConfig) FcConfigDestroy(FConfig);
  }
  TFontConfig(const TFontConfig&) = delete;
  TFontConfig& operator=(const TFontConfig&) = delete;
  FcConfig* Get() const { return FConfig; }

 private:
  FcConfig* FConfig;
};

FcConfig* FontConfig() {
  static TFontConfig Config;
  return Config.Get();
}

struct TLibraryDeleter {
  void operator()(FT_Library L) const { FT_Done_FreeType(L); }
};
struct TFaceDeleter {
  void operator()(FT_Face F) const { FT_Done_Face(F); }
};

double MeasureMaxDigitAdvanceEm(std::string_view Family, bool Bold, bool Italic) {
  TFontFile File;
  if (!FindFontFile(Family, Bold, Italic, File)) return 0.0;
  FT_Library RawLibrary = nullptr;
  if (FT_Init_FreeType(&RawLibrary) != 0) return 0.0;
  std::unique_ptr<FT_LibraryRec_, TLibraryDeleter> Library(RawLibrary);
  FT_Face RawFace = nullptr;
  if (FT_New_Face(Library.get(), File.Path.c_str(), File.FaceIndex, &RawFace) != 0) return 0.0;
  std::unique_ptr<FT_FaceRec_, TFaceDeleter> Face(RawFace);
  if (!FT_IS_SCALABLE(Face.get()) || Face->units_per_EM == 0) return 0.0;
  FT_Fixed Widest = 0;
  for (char Digit = '0'; Digit <= '9'; ++Digit) {
    FT_UInt Glyph = FT_Get_Char_Index(Face.get(), static_cast<FT_ULong>(Digit));
    if (Glyph == 0) continue;
    FT_Fixed Advance = 0;
    if (FT_Get_Advance(Face.get(), Glyph, FT_LOAD_NO_SCALE, &Advance) != 0) continue;
    if (Advance > Widest) Widest = Advance;
  }
  return static_cast<double>(Widest) / static_cast<double>(Face->units_per_EM);
}

}  // namespace

bool FindFontFile(std::string_view Family, bool Bold, bool Italic, TFontFile& Found) {
  Found = TFontFile{};
  FcConfig* Config = FontConfig();
  if (!Config) return false;
  TPattern Pattern(FcPatternCreate());
  if (!Pattern) return false;
  std::string Name(Family);
  FcPatternAddString(Pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
  FcPatternAddInteger(Pattern.get(), FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(Pattern.get(), FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(Pattern.get(), FC_SCALABLE, FcTrue);
  if (!FcConfigSubstitute(Config, Pattern.get(), FcMatchPattern)) return false;
  FcDefaultSubstitute(Pattern.get());
  FcResult Result = FcResultNoMatch;
  TPattern Match(FcFontMatch(Config, Pattern.get(), &Result));
  if (!Match || Result != FcResultMatch) return false;
  FcChar8* Path = nullptr;
  if (FcPatternGetString(Match.get(), FC_FILE, 0, &Path) != FcResultMatch || Path == nullptr) return false;
  int Index = 0;
  if (FcPatternGetInteger(Match.get(), FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
  Found.Path = reinterpret_cast<const char*>(Path);
  Found.FaceIndex = Index;
  return !Found.Path.empty();
}

double MaxDigitAdvanceEm(std::string_view Family, bool Bold, bool Italic) {
  static std::map<std::tuple<std::string, bool, bool>, double> Cache;
  auto Key = std::make_tuple(std::string(Family), Bold, Italic);
  auto It = Cache.find(Key);
  if (It != Cache.end()) return It->second;
  double Advance = MeasureMaxDigitAdvanceEm(Family, Bold, Italic);
  Cache.emplace(std::move(Key), Advance);
  return Advance;
}

}  // namespace Tablora
