#include "core/model/Theme.h"

#include <algorithm>
#include <cmath>

#include "core/platform/Platform.Math.h"

namespace Tablora {

namespace {

constexpr uint32_t DefaultColors[] = {
    0xFF000000, 0xFFFFFFFF, 0xFF44546A, 0xFFE7E6E6, 0xFF4472C4, 0xFFED7D31,
    0xFFA5A5A5, 0xFFFFC000, 0xFF5B9BD5, 0xFF70AD47, 0xFF0563C1, 0xFF954F72,
};

constexpr double Epsilon = 1E-12;

double HueToComponent(double P, double Q, double T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 1.0 / 2) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}

// Components stay within 0..1 here, so the cast is in range; the low byte is
// all that is kept in any case.
uint32_t ToByte(double Component) {
  return static_cast<uint32_t>(RoundToInt32Clamped(Component * 255)) & 0xFF;
}

}  // namespace

TTabloraTheme::TTabloraTheme() { SetDefaultOfficeTheme(); }

void TTabloraTheme::SetDefaultOfficeTheme() {
  FColors.assign(std::begin(DefaultColors), std::end(DefaultColors));
  FMajorFont = "Calibri Light";
  FMinorFont = "Calibri";
}

uint32_t TTabloraTheme::ResolveThemeColor(int32_t AIndex, double ATint) const {
  // Style order swaps the light and dark pairs of the scheme.
  static constexpr int32_t Swap[] = {1, 0, 3, 2};
  int32_t Position = AIndex >= 0 && AIndex <= 3 ? Swap[AIndex] : AIndex;
  if (Position < 0 || static_cast<size_t>(Position) >= FColors.size()) return 0xFF000000;
  return ApplyTint(FColors[static_cast<size_t>(Position)], ATint);
}

uint32_t TTabloraTheme::ApplyTint(uint32_t Argb, double Tint) {
  // A tint that is not a number (a damaged file) leaves the colour as it is.
  if (!std::isfinite(Tint) || std::fabs(Tint) < Epsilon) return Argb;
  double R = ((Argb >> 16) & 0xFF) / 255.0;
  double G = ((Argb >> 8) & 0xFF) / 255.0;
  double B = (Argb & 0xFF) / 255.0;
  double Max = std::max({R, G, B});
  double Min = std::min({R, G, B});
  double L = (Max + Min) / 2;
  double D = Max - Min;
  double H = 0;
  double S = 0;
  if (std::fabs(D) >= Epsilon) {
    S = L > 0.5 ? D / (2 - Max - Min) : D / (Max + Min);
    double Hue;
    if (std::fabs(Max - R) < Epsilon)
      Hue = (G - B) / D + (B > G ? 6 : 0);
    else if (std::fabs(Max - G) < Epsilon)
      Hue = (B - R) / D + 2;
    else
      Hue = (R - G) / D + 4;
    H = Hue / 6;
  }

  double NewL = Tint < 0 ? L * (1 + Tint) : L * (1 - Tint) + Tint;
  NewL = std::clamp(NewL, 0.0, 1.0);

  uint32_t OutR, OutG, OutB;
  if (std::fabs(S) < Epsilon) {
    OutR = OutG = OutB = ToByte(NewL);
  } else {
    double Q = NewL < 0.5 ? NewL * (1 + S) : NewL + S - NewL * S;
    double P = 2 * NewL - Q;
    OutR = ToByte(HueToComponent(P, Q, H + 1.0 / 3));
    OutG = ToByte(HueToComponent(P, Q, H));
    OutB = ToByte(HueToComponent(P, Q, H - 1.0 / 3));
  }
  return (Argb & 0xFF000000) | (OutR << 16) | (OutG << 8) | OutB;
}

}  // namespace Tablora
