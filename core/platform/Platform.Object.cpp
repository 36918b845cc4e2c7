#include "core/platform/Platform.Object.h"

namespace Tablora {

std::string FormatMessage(const std::string& Pattern, const std::string& Arg) {
  for (size_t I = 0; I + 1 < Pattern.size(); ++I) {
    if (Pattern[I] == '%' && (Pattern[I + 1] == 's' || Pattern[I + 1] == 'd')) {
      return Pattern.substr(0, I) + Arg + Pattern.substr(I + 2);
    }
  }
  return Pattern + Arg;
}

}  // namespace Tablora
