#pragma once

#include <QString>

// The temporary folder the builder works in.
namespace TempFolder {

// TMPDIR's folder, or /tmp when TMPDIR is empty or names no folder; empty when neither exists.
QString path();

} // namespace TempFolder
