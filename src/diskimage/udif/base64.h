#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Base64 as in property-list <data> elements; decoding skips white space and fails on
// anything else that is not base64.
namespace diskimage::udif {

std::string base64Encode(const std::vector<uint8_t> &bytes);
// Throws Error on a character outside the alphabet or a wrong length.
std::vector<uint8_t> base64Decode(const std::string &text);

} // namespace diskimage::udif
