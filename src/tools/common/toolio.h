#pragma once

#include "diskimage/binary/bytes.h"

#include <optional>
#include <string>

// What every stand-in does the same way: report a failure, read and write whole files.
namespace tools {

// Prints "<tool>: <message>" on standard error; returns the exit status 1.
int fail(const std::string &tool, const std::string &message);

// The file's bytes, or none with `error` set to the reason.
std::optional<diskimage::binary::Bytes> readFile(const std::string &path, std::string &error);

// Writes through a temporary file beside `path` that then takes its place, so that a failure
// leaves the old file as it was. False with `error` set on failure.
bool writeFileAtomically(const std::string &path, const diskimage::binary::Bytes &data,
                         std::string &error);

} // namespace tools
