#include "core/model/ExternalData.h"

namespace Tablora {

// Out of line so that each interface has one home for its type information.
ITabloraStockHistoryProvider::~ITabloraStockHistoryProvider() = default;
ITabloraRtdProvider::~ITabloraRtdProvider() = default;
ITabloraGoogleFinanceProvider::~ITabloraGoogleFinanceProvider() = default;
ITabloraTranslateProvider::~ITabloraTranslateProvider() = default;
ITabloraImportRangeProvider::~ITabloraImportRangeProvider() = default;

void ITabloraRtdProvider::Disconnect(const std::string&, const std::string&,
                                     const std::vector<std::string>&) {}

}  // namespace Tablora
