// The clock (TODAY, NOW) and the random source (RAND), both injectable so
// that tests get fixed answers.
#pragma once

#include <cstdint>
#include <functional>

namespace Tablora {

// Local date and time as a serial number.
double NowSerial();
// Replaces the clock; an empty function restores the system clock.
void SetClockSource(std::function<double()> Source);

// Uniform in [0, 1).
double RandomDouble();
// Replaces the random source; an empty function restores the seeded generator.
void SetRandomSource(std::function<double()> Source);
void SeedRandom(uint64_t Seed);

}  // namespace Tablora
