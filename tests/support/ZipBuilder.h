// Zip packages for reader tests: a well-formed archive through libzip, and
// raw archives whose headers may state what their data is not.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tablora::TestSupport {

using TZipEntries = std::vector<std::pair<std::string, std::string>>;

// Deflated entries in the given order.
std::string BuildZip(const TZipEntries& Entries);

// Stored entries, written without libzip (which takes long for many).
std::string BuildStoredZip(const TZipEntries& Entries);

// One deflated entry of Zeros zero bytes (a multiple of 1 MiB, at least
// 2 MiB) whose headers declare DeclaredSize bytes (and, up to 1 MiB, the CRC of that many zeros).
std::string BuildZipBomb(const std::string& Name, uint64_t Zeros, uint32_t DeclaredSize);

}  // namespace Tablora::TestSupport
