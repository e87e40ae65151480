#pragma once

#include "diskimage/diskfixture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

// Running the hdiutil stand-in from a test through the shell, and reading its attach output.
inline std::string hdiutil() {
  return diskfixture::quoted(
      std::filesystem::path((TestEnv::toolsDir() + "/hdiutil").toStdString()));
}

struct Mount {
  std::string device, mountPoint;
};

// The attach output read the way the builder reads it: lines with "/Volumes/", tab-separated.
inline Mount parseAttach(const std::string &output) {
  Mount m;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("/Volumes/") == std::string::npos)
      continue;
    std::istringstream pieces(line);
    bool first = true;
    for (std::string piece; std::getline(pieces, piece, '\t'); first = false) {
      piece.erase(0, piece.find_first_not_of(" "));
      piece.erase(piece.find_last_not_of(" ") + 1);
      if (first && piece.rfind("/dev/", 0) == 0)
        m.device = piece;
      if (piece.find("/Volumes/") != std::string::npos)
        m.mountPoint = piece;
    }
  }
  return m;
}

// Attaches read/write as the builder does; a failure fails the test.
inline Mount attach(const std::filesystem::path &image) {
  const diskfixture::Output out =
      diskfixture::run(hdiutil() + " attach " + diskfixture::quoted(image) +
                       " -readwrite -noverify -noautoopen -nobrowse");
  EXPECT_EQ(out.status, 0) << out.text;
  return parseAttach(out.text);
}
