// libFuzzer target for the project-file reader. Any input must either fail with an error or
// give a project that writes and reads back unchanged.

#include "model/projectfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  ProjectFileError error;
  const std::optional<DMGProject> project = ProjectFile::decode(bytes, &error);
  if (!project) {
    if (error.description().isEmpty())
      abort();
    return 0;
  }
  // Everything read is finite, so it must write; the password is the one field not kept.
  const std::optional<QByteArray> written = ProjectFile::encode(*project);
  if (!written)
    abort();
  const std::optional<DMGProject> again = ProjectFile::decode(*written);
  DMGProject expected = *project;
  expected.encryptionPassword.clear();
  if (!again || !(*again == expected) || ProjectFile::encode(*again) != written)
    abort();
  return 0;
}
