#include "core/platform/Platform.FormatSettings.h"

namespace Tablora {

namespace {
TFormatSettings& Current() {
  static TFormatSettings Settings;
  return Settings;
}
}  // namespace

const TFormatSettings& FormatSettings() { return Current(); }

void SetFormatSettings(const TFormatSettings& Settings) { Current() = Settings; }

TScopedFormatSettings::TScopedFormatSettings(const TFormatSettings& Settings) : FSaved(Current()) {
  Current() = Settings;
}

TScopedFormatSettings::~TScopedFormatSettings() { Current() = FSaved; }

}  // namespace Tablora
