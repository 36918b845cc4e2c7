#include "core/functions/Formula.Stock.Yahoo.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "core/functions/Http.h"
#include "core/platform/Platform.Date.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

std::string& BaseAddressStore() {
  static std::string Address(TYahooStockHistoryProvider::DefaultBaseAddress);
  return Address;
}

std::string_view StockIntervalCode(int32_t AInterval) {
  switch (AInterval) {
    case 1: return "1wk";
    case 2: return "1mo";
    default: return "1d";
  }
}

// A local serial date-time as Unix seconds.
bool LocalSerialToUnix(double ASerial, int64_t& AUnix) {
  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milli = 0;
  if (!std::isfinite(ASerial) || !TryDecodeDate(ASerial, Year, Month, Day)) return false;
  DecodeTime(ASerial, Hour, Minute, Second, Milli);
  std::tm Fields{};
  Fields.tm_year = Year - 1900;
  Fields.tm_mon = Month - 1;
  Fields.tm_mday = Day;
  Fields.tm_hour = Hour;
  Fields.tm_min = Minute;
  Fields.tm_sec = Second;
  Fields.tm_isdst = -1;
  AUnix = static_cast<int64_t>(std::mktime(&Fields));
  return true;
}

// Unix seconds as a local serial date-time.
bool UnixToLocalSerial(int64_t AUnix, double& ASerial) {
  // Years 1 to 9999 only.
  if (AUnix < -62135596800LL || AUnix > 253402300799LL) return false;
  const auto Time = static_cast<std::time_t>(AUnix);
  std::tm Fields{};
  if (!localtime_r(&Time, &Fields)) return false;
  double Date = 0.0, Clock = 0.0;
  if (!TryEncodeDate(Fields.tm_year + 1900, Fields.tm_mon + 1, Fields.tm_mday, Date) ||
      !TryEncodeTime(Fields.tm_hour, Fields.tm_min, std::min(Fields.tm_sec, 59), 0, Clock))
    return false;
  ASerial = Date + Clock;
  return true;
}

// The symbol as one path segment: unreserved characters stay, every other
// byte is escaped, so no symbol reaches another path or the query.
std::string PathSegment(std::string_view AText) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Out;
  for (const char C : AText) {
    const auto B = static_cast<unsigned char>(C);
    if (IsAsciiLetter(C) || IsAsciiDigit(C) || C == '-' || C == '.' || C == '_' || C == '~') {
      Out.push_back(C);
    } else {
      Out.push_back('%');
      Out.push_back(Hex[B >> 4]);
      Out.push_back(Hex[B & 15]);
    }
  }
  return Out;
}

using TJsonValue = rapidjson::Value;

// The number at AIndex; fails for a missing array, an index outside it, null
// or anything but a number.
bool JsonArrayNumber(const TJsonValue* AArray, int64_t AIndex, double& AValue) {
  AValue = 0.0;
  if (!AArray || !AArray->IsArray() || AIndex < 0 || AIndex >= static_cast<int64_t>(AArray->Size())) return false;
  const TJsonValue& Element = (*AArray)[static_cast<rapidjson::SizeType>(AIndex)];
  if (!Element.IsNumber()) return false;
  AValue = Element.GetDouble();
  return std::isfinite(AValue);
}

const TJsonValue* Member(const TJsonValue& AObject, const char* AName) {
  if (!AObject.IsObject()) return nullptr;
  const auto It = AObject.FindMember(AName);
  return It == AObject.MemberEnd() ? nullptr : &It->value;
}

bool TimestampOf(const TJsonValue& AElement, int64_t& AUnix) {
  if (AElement.IsInt64()) {
    AUnix = AElement.GetInt64();
    return true;
  }
  if (AElement.IsString()) {
    const char* First = AElement.GetString();
    const char* Last = First + AElement.GetStringLength();
    const auto [End, Error] = std::from_chars(First, Last, AUnix);
    return Error == std::errc() && End == Last && First != Last;
  }
  return false;
}

bool ReadBars(const std::string& ABody, std::vector<TStockHistoryBar>& ABars) {
  rapidjson::Document Doc;
  // Iterative: a deeply nested answer cannot exhaust the stack.
  Doc.Parse<rapidjson::kParseIterativeFlag>(ABody.data(), ABody.size());
  if (Doc.HasParseError() || !Doc.IsObject()) return false;
  const TJsonValue* Chart = Member(Doc, "chart");
  if (!Chart || !Chart->IsObject()) return false;
  const TJsonValue* Result = Member(*Chart, "result");
  if (!Result || !Result->IsArray() || Result->Empty()) return false;
  const TJsonValue& First = (*Result)[0];
  if (!First.IsObject()) return false;
  const TJsonValue* Stamps = Member(First, "timestamp");
  const TJsonValue* Indicators = Member(First, "indicators");
  if (!Stamps || !Stamps->IsArray() || !Indicators || !Indicators->IsObject()) return false;
  const TJsonValue* Quotes = Member(*Indicators, "quote");
  if (!Quotes || !Quotes->IsArray() || Quotes->Empty() || !(*Quotes)[0].IsObject()) return false;
  const TJsonValue& Quote = (*Quotes)[0];
  const TJsonValue* Open = Member(Quote, "open");
  const TJsonValue* High = Member(Quote, "high");
  const TJsonValue* Low = Member(Quote, "low");
  const TJsonValue* Close = Member(Quote, "close");
  const TJsonValue* Volume = Member(Quote, "volume");
  for (rapidjson::SizeType I = 0; I < Stamps->Size(); ++I) {
    int64_t Unix = 0;
    TStockHistoryBar Bar;
    if (!TimestampOf((*Stamps)[I], Unix) || !UnixToLocalSerial(Unix, Bar.Date)) continue;
    if (!JsonArrayNumber(Open, I, Bar.Open) || !JsonArrayNumber(High, I, Bar.High) ||
        !JsonArrayNumber(Low, I, Bar.Low) || !JsonArrayNumber(Close, I, Bar.Close))
      continue;
    if (!JsonArrayNumber(Volume, I, Bar.Volume)) Bar.Volume = 0.0;
    ABars.push_back(Bar);
  }
  return !ABars.empty();
}

// The address asked for; '' when nothing is to be asked.
std::string RequestAddress(const std::string& ASymbol, double AStart, double AEnd, int32_t AInterval) {
  const std::string Symbol = NormalizeStockSymbol(ASymbol);
  if (Symbol.empty() || !(AStart <= AEnd)) return {};
  int64_t Period1 = 0, Period2 = 0;
  if (!LocalSerialToUnix(AStart, Period1) || !LocalSerialToUnix(AEnd + 1.0, Period2)) return {};
  if (Period2 <= Period1) Period2 = Period1 + 86400;
  return BaseAddressStore() + "/v8/finance/chart/" + PathSegment(Symbol) + "?period1=" + std::to_string(Period1) +
         "&period2=" + std::to_string(Period2) + "&interval=" + std::string(StockIntervalCode(AInterval));
}

}  // namespace

std::string NormalizeStockSymbol(std::string_view ASymbol) {
  std::string_view Symbol = TrimView(ASymbol);
  const size_t Colon = Symbol.find(':');
  if (Colon != std::string_view::npos) Symbol = TrimView(Symbol.substr(Colon + 1));
  return std::string(Symbol);
}

std::string TYahooStockHistoryProvider::BaseAddress() { return BaseAddressStore(); }

void TYahooStockHistoryProvider::SetBaseAddress(std::string AAddress) {
  while (!AAddress.empty() && AAddress.back() == '/') AAddress.pop_back();
  BaseAddressStore() = std::move(AAddress);
}

bool TYahooStockHistoryProvider::GetHistory(const std::string& ASymbol, double AStart, double AEnd,
                                            int32_t AInterval, std::vector<TStockHistoryBar>& ABars) {
  ABars.clear();
  const std::string Address = RequestAddress(ASymbol, AStart, AEnd, AInterval);
  if (Address.empty()) return false;
  std::string Body;
  int32_t Status = 0;
  if (!TTabloraHttp::GetText(Address, TimeoutMs, Body, Status)) return false;
  if (!ReadBars(Body, ABars)) {
    ABars.clear();
    return false;
  }
  return true;
}

}  // namespace Tablora
