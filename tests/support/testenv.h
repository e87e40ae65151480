#pragma once

#include <QString>

namespace TestEnv {

// The private folder that stands in for the user's home during a test run.
QString homeDir();

// Absolute path of a file under tests/ in the source tree.
QString dataPath(const QString &relative);

// Folder holding the built macOS tool stand-ins.
QString toolsDir();

} // namespace TestEnv
