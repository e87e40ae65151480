#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Helpers for disk-image tests: a private scratch folder, small file trees, and running the
// independent readers (7-Zip, sleuthkit) on what we wrote.
namespace diskfixture {

inline std::filesystem::path scratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-di-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

inline void writeFile(const std::filesystem::path &path, const std::string &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char &c : out)
    c = char(rng());
  return out;
}

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Output {
  int status;
  std::string text; // standard output and standard error
};

inline Output run(const std::string &command) {
  Output out{-1, {}};
  FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.text.append(buffer, n);
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

inline std::string quoted(const std::filesystem::path &path) {
  std::string out = "'";
  for (char c : path.string())
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The standard fixture: nested folders, a symbolic link, "Café" in both compositions (in two
// folders), an empty file and a file larger than one 1 MiB chunk.
inline void makeStandardTree(const std::filesystem::path &root) {
  writeFile(root / "a.txt", "hello\n");
  writeFile(root / "empty", "");
  writeFile(root / "Caf\xC3\xA9", "composed");
  writeFile(root / "sub" / "Cafe\xCC\x81", "decomposed");
  writeFile(root / "sub" / "deeper" / "big.bin", randomBytes(2'500'000, 7));
  std::filesystem::create_directories(root / "sub" / "deeper" / "emptydir");
  std::filesystem::create_symlink("/Applications", root / "Applications");
}

} // namespace diskfixture
