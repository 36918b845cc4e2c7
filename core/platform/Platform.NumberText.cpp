#include "core/platform/Platform.NumberText.h"

#include <charconv>
#include <string>
#include <system_error>

#include "core/platform/Platform.FormatSettings.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

}  // namespace

bool TryParseNumberText(std::string_view Text, double& Number) {
  std::string_view T = TrimView(Text);
  if (T.empty()) return false;
  const std::string& Separator = FormatSettings().DecimalSeparator;
  size_t I = 0;
  std::string Plain;  // the same number with "." as separator, for from_chars
  Plain.reserve(T.size());
  if (T[0] == '+' || T[0] == '-') {
    if (T[0] == '-') Plain.push_back('-');
    I = 1;
  }
  bool SeenDigit = false, SeenSeparator = false, SeenExponent = false;
  while (I < T.size()) {
    const char C = T[I];
    if (IsDigit(C)) {
      SeenDigit = true;
      Plain.push_back(C);
      ++I;
    } else if (!SeenExponent && !SeenSeparator && !Separator.empty() && T.substr(I, Separator.size()) == Separator) {
      SeenSeparator = true;
      Plain.push_back('.');
      I += Separator.size();
    } else if (!SeenExponent && SeenDigit && (C == 'e' || C == 'E')) {
      SeenExponent = true;
      Plain.push_back('e');
      ++I;
      if (I < T.size() && (T[I] == '+' || T[I] == '-')) Plain.push_back(T[I++]);
      if (I >= T.size() || !IsDigit(T[I])) return false;
    } else {
      return false;
    }
  }
  if (!SeenDigit) return false;
  double Value = 0.0;
  auto [End, Ec] = std::from_chars(Plain.data(), Plain.data() + Plain.size(), Value, std::chars_format::general);
  if (Ec != std::errc() || End != Plain.data() + Plain.size()) return false;
  Number = Value;
  return true;
}

}  // namespace Tablora
