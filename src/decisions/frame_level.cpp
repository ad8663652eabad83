#include "frame_level.h"

#include "frame_decision.h"
#include "level_tracker.h"

namespace velmora {
namespace {

using decision_detail::log2_estimate_q30;

// log2(1e-4) in Q30: the energy floor the frame level adds, in full-scale
// units.
constexpr int64_t kFloorLog2Q30 = -14267572527LL;

// log2(1 + 2^-d) in Q30 for d = i / 8, i = 0..128, rounded to nearest;
// interpolated linearly in between (error below 4e-4 in log2, 0.001 dB), 0
// from d = 16 on (under 2.2e-5).
constexpr int kSoftplusSteps = 128;
constexpr int32_t kSoftplusQ30[kSoftplusSteps + 1] = {
    1073741824, 1008086141, 945331375, 885461282, 828449051, 774257704, 722840626, 674142227,
    628098702,  584638879,  543685123, 505154288, 468958669, 435006968, 403205215, 373457671,
    345667660,  319738348,  295573447, 273077845, 252158154, 232723187, 214684354, 197955983,
    182455581,  168104023,  154825687, 142548542, 131204182, 120727827, 111058292, 102137922,
    93912511,   86331193,   79346329,  72913381,  66990768,  61539732,  56524195,  51910610,
    47667823,   43766929,   40181139,  36885644,  33857486,  31075441,  28519896,  26172739,
    24017256,   22038030,   20220847,  18552606,  17021242,  15615643,  14325581,  13141645,
    12055174,   11058205,   10143417,  9304077,   8534000,   7827498,   7179351,   6584758,
    6039314,    5538970,    5080011,   4659024,   4272877,   3918693,   3593834,   3295878,
    3022600,    2771961,    2542088,   2331264,   2137912,   1960586,   1797959,   1648815,
    1512037,    1386600,    1271565,   1166070,   1069325,   980603,    899241,    824627,
    756203,     693455,     635913,    583145,    534755,    490379,    449686,    412368,
    378148,     346766,     317989,    291600,    267400,    245209,    224859,    206198,
    189085,     173393,     159003,    145807,    133706,    122609,    112434,    103102,
    94546,      86699,      79503,     72905,     66854,     61306,     56218,     51552,
    47274,      43350,      39752,     36453,     33428,     30653,     28109,     25776,
    23637};

// log2(2^a + 2^b), Q30.
int64_t log2_sum_q30(int64_t a, int64_t b) {
  const int64_t hi = a > b ? a : b;
  const int64_t d = a > b ? a - b : b - a;  // Q30
  const int64_t at = d >> 27;               // in eighths
  if (at >= kSoftplusSteps) return hi;
  const int64_t lo = kSoftplusQ30[at], next = kSoftplusQ30[at + 1];
  return hi + lo + (((next - lo) * (d & ((int64_t{1} << 27) - 1))) >> 27);
}

// 100 log10(2) in Q24: log2 units to tenths of a dB of power (10 log10).
constexpr int64_t kTenthDbPerLog2Q24 = 505044526;

}  // namespace

void ReferenceLevel::configure(int frame_samples, int32_t gain_q15, int32_t reference_q15) {
  measurable_ = gain_q15 > 0 && reference_q15 > 0;
  if (!measurable_) return;
  gain_q30_ = 2 * (log2_estimate_q30(static_cast<uint64_t>(reference_q15)) -
                   log2_estimate_q30(static_cast<uint64_t>(gain_q15))) -
              (int64_t{30} << 30);
  frame_q30_ = log2_estimate_q30(static_cast<uint64_t>(frame_samples) + 1);
}

int ReferenceLevel::bin(int64_t energy) const {
  const uint64_t e = energy < 0 ? 0 - static_cast<uint64_t>(energy) : static_cast<uint64_t>(energy);
  const int64_t power =
      e == 0 ? kFloorLog2Q30 : log2_sum_q30(log2_estimate_q30(e) + gain_q30_, kFloorLog2Q30);
  // Tenths of a dB above the tracker's lowest level, rounded down.
  const int64_t tenths = (((power - frame_q30_) >> 6) * kTenthDbPerLog2Q24) >> 48;
  const int64_t b = tenths - static_cast<int64_t>(LevelTracker::kLowestDb * 10);
  return b < 0 ? 0 : b >= LevelTracker::kBins ? LevelTracker::kBins - 1 : static_cast<int>(b);
}

}  // namespace velmora
