#pragma once

#include <QString>

// A tool folder for the builder (HostTools::setToolFolder, build_project --tools) holding the
// real stand-ins and the host's du and sync, with `tool` replaced by a shell script: `body`
// runs with $REAL set to the tool it stands in for.
QString realToolsWith(const QString &folder, const QString &tool, const QString &body);
