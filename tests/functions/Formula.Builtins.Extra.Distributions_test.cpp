// The distributions family through formulas on a sheet: values against
// high-precision references over grids that reach the tails, and the
// domain rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/SheetFixture.h"
#include "tests/support/Support.FormulaArgs.h"

namespace Tablora {
namespace {

using namespace TestSupport;

struct TShownCase {
  const char* Formula;
  const char* Expected;  // as Show writes a value
};

struct TNumericCase {
  const char* Formula;
  double Expected;
};

class DistributionsTest : public TSheetFixture {
 protected:
  void Check(const std::vector<TShownCase>& Cases) {
    for (size_t I = 0; I < Cases.size(); ++I) Set("A" + std::to_string(I + 1), Cases[I].Formula);
    Recalc();
    for (size_t I = 0; I < Cases.size(); ++I) {
      SCOPED_TRACE(Cases[I].Formula);
      EXPECT_EQ(Show(Value("A" + std::to_string(I + 1))), Cases[I].Expected);
    }
  }
  void CheckClose(const std::vector<TNumericCase>& Cases, double Relative) {
    for (size_t I = 0; I < Cases.size(); ++I) Set("A" + std::to_string(I + 1), Cases[I].Formula);
    Recalc();
    for (size_t I = 0; I < Cases.size(); ++I) {
      SCOPED_TRACE(Cases[I].Formula);
      const TCellValue V = Value("A" + std::to_string(I + 1));
      ASSERT_EQ(V.Kind, TCellValueKind::cvkNumber) << Show(V);
      const double E = Cases[I].Expected;
      EXPECT_LE(std::fabs(V.Number - E), Relative * std::fabs(E) + 1e-300) << V.Number << " vs " << E;
    }
  }
};

// References computed with 40-digit arithmetic.
TEST_F(DistributionsTest, MatchHighPrecisionReferencesIntoTheTails) {
  CheckClose(
      {
    {"=NORM.S.DIST(-37,TRUE)", 5.7255712225245768227e-300},
    {"=NORM.S.DIST(-20,TRUE)", 2.7536241186062336951e-89},
    {"=NORM.S.DIST(-8,TRUE)", 6.2209605742717841235e-16},
    {"=NORM.S.DIST(-1.5,TRUE)", 6.6807201268858066004e-2},
    {"=NORM.S.DIST(-0.1,TRUE)", 4.6017216272297101633e-1},
    {"=NORM.S.DIST(0,TRUE)", 5.0e-1},
    {"=NORM.S.DIST(0.7,TRUE)", 7.5803634777692697138e-1},
    {"=NORM.S.DIST(2,TRUE)", 9.772498680518207928e-1},
    {"=NORM.S.DIST(5,TRUE)", 9.9999971334842812081e-1},
    {"=NORM.S.DIST(8.5,TRUE)", 9.9999999999999999052e-1},
    {"=NORM.S.DIST(1,FALSE)", 2.419707245191433498e-1},
    {"=NORM.DIST(42,40,1.5,TRUE)", 9.0878878027413213017e-1},
    {"=NORM.S.INV(1E-300)", -3.7047096299361199237e+1},
    {"=NORM.S.INV(1E-100)", -2.1273453560965324294e+1},
    {"=NORM.S.INV(1E-10)", -6.3613409024040561991},
    {"=NORM.S.INV(0.001)", -3.0902323061678135354},
    {"=NORM.S.INV(0.02)", -2.0537489106318230443},
    {"=NORM.S.INV(0.3)", -5.2440051270804081597e-1},
    {"=NORM.S.INV(0.4999999999)", -2.5066284820303539022e-10},
    {"=NORM.S.INV(0.5000001)", 2.5066282733116483012e-7},
    {"=NORM.S.INV(0.7)", 5.2440051270804065631e-1},
    {"=NORM.S.INV(0.975)", 1.9599639845400538556},
    {"=NORM.S.INV(0.999999)", 4.7534243088170877657},
    {"=GAMMALN(0.5)", 5.7236494292470008707e-1},
    {"=GAMMALN(1E-8)", 1.8420680738180208905e+1},
    {"=GAMMALN(3.5)", 1.2009736023470742248},
    {"=GAMMALN(1000.25)", 5.906947268271117177e+3},
    {"=GAMMA(-1.5)", 2.3632718012073547031},
    {"=GAMMA(0.1)", 9.5135076986687318363},
    {"=GAMMA(20.5)", 5.4062429823350750447e+17},
    {"=GAMMA.DIST(0.01,0.1,1,TRUE)", 6.6262125995447979172e-1},
    {"=GAMMA.DIST(3,0.5,1,TRUE)", 9.8569412156457036047e-1},
    {"=GAMMA.DIST(40,1,1,TRUE)", 9.9999999999999999575e-1},
    {"=GAMMA.DIST(1,2.5,1,TRUE)", 1.5085496391539036377e-1},
    {"=GAMMA.DIST(12,10,1,TRUE)", 7.5760783832948765132e-1},
    {"=GAMMA.DIST(90,100,1,TRUE)", 1.582209891864301681e-1},
    {"=GAMMA.DIST(120,100,1,TRUE)", 9.7213626010947933852e-1},
    {"=GAMMA.DIST(1000,1000,1,TRUE)", 5.042052441802155085e-1},
    {"=GAMMA.DIST(0.001,3,1,TRUE)", 1.6654171665278076385e-10},
    {"=GAMMA.DIST(5,3,2,FALSE)", 1.2825781034984186745e-1},
    {"=CHISQ.DIST.RT(3,2)", 2.2313016014842982893e-1},
    {"=CHISQ.DIST(3,2,TRUE)", 7.7686983985157017107e-1},
    {"=CHISQ.DIST.RT(40,3)", 1.0655090334255860815e-8},
    {"=CHISQ.DIST(40,3,TRUE)", 9.9999998934490966574e-1},
    {"=CHISQ.DIST.RT(200,10)", 1.613930533697730479e-37},
    {"=CHISQ.DIST(200,10,TRUE)", 1.0},
    {"=CHISQ.DIST.RT(0.01,1)", 9.2034432544594203624e-1},
    {"=CHISQ.DIST(0.01,1,TRUE)", 7.9655674554057963757e-2},
    {"=CHISQ.DIST.RT(1000,900)", 1.099460894213584808e-2},
    {"=CHISQ.DIST(1000,900,TRUE)", 9.8900539105786415192e-1},
    {"=CHISQ.INV.RT(0.05,1)", 3.8414588206941258653},
    {"=CHISQ.INV.RT(1E-300,3)", 1.3883367738546857732e+3},
    {"=CHISQ.INV.RT(1E-10,20)", 8.9255714434118142578e+1},
    {"=CHISQ.INV.RT(0.999,5)", 2.1021260262921924084e-1},
    {"=CHISQ.INV.RT(0.5,100)", 9.9334129235988455754e+1},
    {"=CHISQ.INV(0.05,1)", 3.9321400000195231684e-3},
    {"=CHISQ.INV(1E-300,3)", 2.4179879310247045015e-200},
    {"=CHISQ.INV(0.3,20)", 1.6265856485012782881e+1},
    {"=CHISQ.INV(0.999,5)", 2.0515005652432876384e+1},
    {"=T.DIST(2,10,TRUE)", 9.6330598261462981719e-1},
    {"=T.DIST.2T(2,10)", 7.3388034770740365618e-2},
    {"=T.DIST.RT(2,10)", 3.6694017385370182809e-2},
    {"=T.DIST(40,3,TRUE)", 9.9998280965960542074e-1},
    {"=T.DIST.2T(40,3)", 3.4380680789158528283e-5},
    {"=T.DIST.RT(40,3)", 1.7190340394579264142e-5},
    {"=T.DIST(0.1,1,TRUE)", 5.3172551743055357126e-1},
    {"=T.DIST.2T(0.1,1)", 9.3654896513889285747e-1},
    {"=T.DIST.RT(0.1,1)", 4.6827448256944642874e-1},
    {"=T.DIST(5,100,TRUE)", 9.999987749132932481e-1},
    {"=T.DIST.2T(5,100)", 2.450173413503800423e-6},
    {"=T.DIST.RT(5,100)", 1.2250867067519002115e-6},
    {"=T.DIST(-3,7,TRUE)", 9.971063065996268961e-3},
    {"=T.DIST.RT(-3,7)", 9.9002893693400373104e-1},
    {"=T.DIST(0.5,4,FALSE)", 3.2226186856038706516e-1},
    {"=T.INV(0.5000001,10)", 2.5699780335778005614e-7},
    {"=T.INV(0.975,10)", 2.2281388519862742245},
    {"=T.INV(1E-300,5)", -1.5683925590993378011e+60},
    {"=T.INV(0.6,3)", 2.7667066233268984701e-1},
    {"=T.INV(0.001,1)", -3.183088389855504393e+2},
    {"=T.INV(0.999,30)", 3.3851848668293047853},
    {"=T.INV.2T(0.05,2)", 4.3026527297494638523},
    {"=F.DIST(15.2069,6,4,TRUE)", 9.900000430027626876e-1},
    {"=F.DIST.RT(15.2069,6,4)", 9.9999569972373123965e-3},
    {"=F.DIST(0.5,3,10,TRUE)", 3.0937775446644252839e-1},
    {"=F.DIST.RT(0.5,3,10)", 6.9062224553355747161e-1},
    {"=F.DIST(100,2,2,TRUE)", 9.9009900990099009901e-1},
    {"=F.DIST.RT(100,2,2)", 9.9009900990099009901e-3},
    {"=F.DIST(1e-05,5,7,TRUE)", 1.4814788145357636196e-12},
    {"=F.DIST.RT(1e-05,5,7)", 9.9999999999851852119e-1},
    {"=F.DIST(2,3,10,FALSE)", 1.4821094155911784812e-1},
    {"=F.INV(0.01,6,4)", 1.0930991412457853966e-1},
    {"=F.INV.RT(0.01,6,4)", 1.5206864861157529841e+1},
    {"=F.INV(0.5,3,10)", 8.4508057659171366713e-1},
    {"=F.INV.RT(0.5,3,10)", 8.4508057659171366713e-1},
    {"=F.INV(1E-100,2,2)", 1.00000000000000002e-100},
    {"=F.INV.RT(1E-100,2,2)", 9.9999999999999998001e+99},
    {"=F.INV(0.999,5,7)", 1.620580032370189666e+1},
    {"=F.INV.RT(0.999,5,7)", 3.5508025909025623248e-2},
    {"=BETA.DIST(0.3,2,8,TRUE)", 8.0399676599999998025e-1},
    {"=BETA.DIST(0.999,0.5,0.5,TRUE)", 9.7986495836662250008e-1},
    {"=BETA.DIST(1e-05,3,1.5,TRUE)", 2.1874917968585942185e-15},
    {"=BETA.DIST(0.5,200,300,TRUE)", 9.9999645651973560746e-1},
    {"=BETA.DIST(0.9,1,1,TRUE)", 9.000000000000000222e-1},
    {"=BETA.DIST(2,8,10,TRUE,1,3)", 6.854705810546875e-1},
    {"=BETA.DIST(0.3,2,8,FALSE)", 1.77885288},
    {"=BETA.INV(0.01,2,8)", 1.7356458752504894578e-2},
    {"=BETA.INV(0.5,0.5,0.5)", 5.0e-1},
    {"=BETA.INV(1E-200,3,1.5)", 1.6596530667324868721e-67},
    {"=BETA.INV(0.9999,200,300)", 4.8266445208212538531e-1},
    {"=POISSON.DIST(2,3,FALSE)", 2.2404180765538774341e-1},
    {"=POISSON.DIST(2,3,TRUE)", 4.2319008112684351532e-1},
    {"=POISSON.DIST(500,500,FALSE)", 1.7838267869511779009e-2},
    {"=POISSON.DIST(500,500,TRUE)", 5.1189112169875142096e-1},
    {"=POISSON.DIST(0,40,FALSE)", 4.2483542552915889953e-18},
    {"=POISSON.DIST(0,40,TRUE)", 4.2483542552915889953e-18},
    {"=POISSON.DIST(100,40,FALSE)", 7.3150315223251799066e-16},
    {"=POISSON.DIST(100,40,TRUE)", 9.9999999999999952525e-1},
    {"=POISSON.DIST(3,0.5,FALSE)", 1.2636055410679862992e-2},
    {"=POISSON.DIST(3,0.5,TRUE)", 9.9824837744370917635e-1},
    {"=BINOM.DIST(3,10,0.5,FALSE)", 1.171875e-1},
    {"=BINOM.DIST(3,10,0.5,TRUE)", 1.71875e-1},
    {"=BINOM.DIST(0,1000,0.001,FALSE)", 3.6769542477096403696e-1},
    {"=BINOM.DIST(0,1000,0.001,TRUE)", 3.6769542477096403696e-1},
    {"=BINOM.DIST(600,1000,0.5,FALSE)", 4.6339080740497338988e-11},
    {"=BINOM.DIST(600,1000,0.5,TRUE)", 9.9999999990991587294e-1},
    {"=BINOM.DIST(40,100,0.2,FALSE)", 2.3162358715313084011e-6},
    {"=BINOM.DIST(40,100,0.2,TRUE)", 9.9999870781575689044e-1},
    {"=BINOM.DIST.RANGE(100,0.3,20,40)", 9.7861438451741897988e-1},
    {"=NEGBINOM.DIST(10,5,0.25,TRUE)", 3.1351405847817659378e-1},
    {"=NEGBINOM.DIST(10,5,0.25,FALSE)", 5.504866037517786026e-2},
    {"=HYPGEOM.DIST(1,4,8,20,TRUE)", 4.654282765737874097e-1},
    {"=HYPGEOM.DIST(1,4,8,20,FALSE)", 3.6326109391124871001e-1},
    {"=HYPGEOM.DIST(30,100,300,1000,TRUE)", 5.5056339494370338995e-1},
    {"=LOGNORM.DIST(4,3.5,1.2,TRUE)", 3.9083555706800473296e-2},
    {"=EXPON.DIST(0.2,10,TRUE)", 8.6466471676338730811e-1},
    {"=WEIBULL.DIST(105,20,100,TRUE)", 9.2958139006927677516e-1},
    {"=CONFIDENCE.T(0.05,1,50)", 2.8419685549572992624e-1},
    {"=CONFIDENCE.NORM(0.05,2.5,50)", 6.9295191217483897264e-1},
      },
      1e-12);
}

TEST_F(DistributionsTest, DomainsAndFlagsAsSpreadsheets) {
  Check({
      {"=NORM.S.DIST(1,\"no\")", "e:#VALUE!"},
      {"=NORM.DIST(1,0,0,TRUE)", "e:#NUM!"},
      {"=NORM.S.INV(0)", "e:#NUM!"},
      {"=NORM.S.INV(1)", "e:#NUM!"},
      {"=NORM.S.INV(0.5)", "n:0"},
      {"=NORMSDIST(0)", "n:0.5"},
      {"=LOGNORM.DIST(1,0,1)", "n:0.5"},
      {"=LOGNORM.DIST(0,0,1,TRUE)", "e:#NUM!"},
      {"=EXPON.DIST(-1,2,TRUE)", "e:#NUM!"},
      {"=GAMMA(-1.5)", "n:2.36327180120735"},
      {"=GAMMA(0)", "e:#NUM!"},
      {"=GAMMA(-2)", "e:#NUM!"},
      {"=GAMMA(5)", "n:24"},
      {"=GAMMA(200)", "e:#NUM!"},
      {"=GAMMALN(0)", "e:#NUM!"},
      {"=GAMMALN(1)", "n:0"},
      {"=GAMMA.DIST(1,0,1,TRUE)", "e:#NUM!"},
      {"=GAMMA.INV(0.5,1,1)", "n:0.693147180559945"},
      {"=GAMMA.INV(1,1,1)", "e:#NUM!"},
      {"=CHISQ.INV(0,3)", "n:0"},
      {"=CHIINV(0,1)", "e:#NUM!"},
      {"=CHISQ.INV.RT(1,4)", "n:0"},
      {"=CHIDIST(-1,1)", "e:#NUM!"},
      {"=CHISQ.DIST.RT(3,2.5)=CHISQ.DIST.RT(3,2)", "b:TRUE"},
      {"=CHISQ.DIST.RT(3,0.5)", "e:#NUM!"},
      {"=T.DIST.2T(2,10)", "n:0.0733880347707404"},
      {"=T.DIST.2T(-1,10)", "e:#NUM!"},
      {"=TDIST(2,10,1)*2=TDIST(2,10,2)", "b:TRUE"},
      {"=TDIST(2,10,3)", "e:#NUM!"},
      {"=T.INV(0,10)", "e:#NUM!"},
      {"=T.INV(1,10)", "e:#NUM!"},
      {"=T.INV.2T(1,10)", "n:0"},
      {"=TINV(0.05,2)", "n:4.30265272974946"},
      {"=F.DIST(15.2069,6,4,TRUE)", "n:0.990000043002763"},
      {"=FDIST(2,3,10)=F.DIST.RT(2,3,10)", "b:TRUE"},
      {"=F.INV(0.01,6,4)", "n:0.109309914124579"},
      {"=FINV(0.01,6,4)=F.INV.RT(0.01,6,4)", "b:TRUE"},
      {"=F.INV(1,6,4)", "e:#NUM!"},
      {"=BETA.DIST(2,8,10,TRUE,1,3)", "n:0.685470581054688"},
      {"=BETADIST(2,8,10,1,3)", "n:0.685470581054688"},
      {"=BETA.DIST(4,8,10,TRUE,1,3)", "e:#NUM!"},
      {"=BETA.DIST(0.5,0,1,TRUE)", "e:#NUM!"},
      {"=BETA.INV(0.685470581054688,8,10,1,3)", "n:2"},
      {"=BETA.INV(0,8,10)", "e:#NUM!"},
      {"=POISSON(2,3,FALSE)", "n:0.224041807655388"},
      {"=POISSON(-1,3,TRUE)", "e:#NUM!"},
      {"=BINOM.DIST(3,10,0.5,FALSE)", "n:0.1171875"},
      {"=BINOM.DIST(11,10,0.5,TRUE)", "e:#NUM!"},
      {"=BINOM.DIST(3,10,1.5,TRUE)", "e:#NUM!"},
      {"=BINOM.INV(10,0.5,0.5)", "n:5"},
      {"=BINOM.INV(10,0.5,0)", "e:#NUM!"},
      {"=BINOM.INV(10,1,0.8)", "e:#NUM!"},
      {"=NEGBINOM.DIST(2,10,1,TRUE)", "e:#NUM!"},
      {"=POISSON.DIST(-1E-6,5,TRUE)", "e:#NUM!"},
      {"=BINOM.INV(10,0.5,2)", "e:#NUM!"},
      {"=CRITBINOM(100,0.3,0.95)", "n:38"},
      {"=BINOM.DIST.RANGE(10,0.5,3)=BINOM.DIST(3,10,0.5,FALSE)", "b:TRUE"},
      {"=BINOM.DIST.RANGE(10,0.5,5,3)", "e:#NUM!"},
      {"=NEGBINOM.DIST(2,3,0.5,FALSE)", "n:0.1875"},
      {"=NEGBINOMDIST(2,3,0.5)", "n:0.1875"},
      {"=HYPGEOM.DIST(1,4,8,20,FALSE)", "n:0.363261093911249"},
      {"=HYPGEOMDIST(1,4,8,20)", "n:0.363261093911249"},
      {"=HYPGEOM.DIST(5,4,8,20,FALSE)", "e:#NUM!"},
      {"=CONFIDENCE.NORM(1,2.5,50)", "e:#NUM!"},
      {"=CONFIDENCE.NORM(0.05,2.5,0.5)", "e:#NUM!"},
      {"=CONFIDENCE(0.05,2.5,50)=CONFIDENCE.NORM(0.05,2.5,50)", "b:TRUE"},
      {"=CONFIDENCE.T(0.05,1,1)", "e:#DIV/0!"},
      {"=NORM.DIST(1/0,0,1,TRUE)", "e:#DIV/0!"},
  });
}

TEST_F(DistributionsTest, HostileArgumentsAnswerAtOnce) {
  const auto Start = std::chrono::steady_clock::now();
  Check({
      {"=BINOM.INV(1E9,0.5,0.5)", "n:500000000"},
      {"=CHISQ.DIST.RT(3,1E300)", "e:#NUM!"},
      {"=T.DIST(1,1E300,TRUE)", "e:#NUM!"},
      {"=GAMMA.DIST(1E300,1E300,1,TRUE)", "n:0.5"},
      {"=BINOM.DIST(5,1E300,0.5,TRUE)", "e:#NUM!"},
      {"=POISSON.DIST(1E15,1E15,TRUE)", "n:0.500000008403719"},
      {"=HYPGEOM.DIST(2E14,4E14,5E14,1E15,TRUE)", "n:0.500000027361089"},
      {"=BETA.INV(0.5,1E300,1E300)", "e:#NUM!"},
      {"=NORM.S.INV(1E-320)", "n:-38.2691253996687"},
  });
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace Tablora
