#include "imagefiles.h"

#include "diskimage/encrypted/encrypteddevice.h"
#include "diskimage/encrypted/keywrap.h"
#include "diskimage/io/bytesink.h"
#include "diskimage/io/error.h"
#include "diskimage/io/outputfile.h"
#include "diskimage/udif/imagewriter.h"

#include <algorithm>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

using diskimage::Error;
using diskimage::encrypted::EncryptedDevice;
using diskimage::encrypted::SecretBytes;

namespace hdiutil {

namespace {

// AES key bits of an -encryption value.
uint32_t encryptionBits(const std::string &value) {
  if (value == "AES-128")
    return 128;
  if (value == "AES-256")
    return 256;
  throw Error("invalid encryption " + value + " (use AES-128 or AES-256)");
}

// The bytes a read/write image of `volume` stores: all but the zeros the source knows of,
// which stay holes.
uint64_t storedBytes(const diskimage::BlockDevice &volume) {
  constexpr uint64_t kPiece = 1u << 20;
  uint64_t stored = 0;
  for (uint64_t at = 0; at < volume.size(); at += kPiece) {
    const uint64_t n = std::min(kPiece, volume.size() - at);
    stored += volume.knownZero(at, n) ? 0 : n;
  }
  return stored;
}

// A read/write image stores the bytes of its volume, which a disk that cannot hold them would
// only find out after filling up.
void checkRoomFor(uint64_t bytes, const std::string &path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  struct statvfs disk {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0)
    return; // the output's own creation reports what is wrong with the folder
  const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
  if (bytes > free)
    throw Error(path + ": not enough free space for the image (" +
                std::to_string((bytes + 999999) / 1000000) + " MB needed, " +
                std::to_string(free / 1000000) + " MB free)");
}

} // namespace

std::unique_ptr<diskimage::udif::ImageReader> openImageFile(const std::string &path,
                                                            const SecretBytes *passphrase) {
  auto file = diskimage::FileDevice::openRead(path); // its errors name the path
  try {
    if (!EncryptedDevice::isEncrypted(*file))
      return std::make_unique<diskimage::udif::ImageReader>(std::move(file));
    if (!passphrase)
      throw Error("the image is encrypted: give its passphrase on standard input with "
                  "-stdinpass");
    auto payload = EncryptedDevice::open(std::move(file), *passphrase);
    // A key that unwraps but is not the image's decrypts it to noise.
    if (!diskimage::udif::ImageReader::hasTrailer(*payload))
      throw Error(diskimage::encrypted::kWrongKey);
    return std::make_unique<diskimage::udif::ImageReader>(std::move(payload));
  } catch (const Error &error) {
    throw Error(path + ": " + error.what());
  }
}

void verifyImageFile(const diskimage::udif::ImageReader &image, const std::string &path,
                     bool dataForkOnly) {
  try {
    if (dataForkOnly)
      image.verifyDataFork();
    else
      image.verify();
  } catch (const Error &error) {
    throw Error(path + ": " + error.what());
  }
}

bool isEncryptedImageFile(const std::string &path) {
  const auto file = diskimage::FileDevice::openRead(path);
  if (!EncryptedDevice::isEncrypted(*file))
    return false;
  try {
    std::vector<uint8_t> start(size_t(std::min<uint64_t>(file->size(), 4096)));
    file->readAt(0, start.data(), start.size());
    diskimage::encrypted::decodeHeader(start);
    return true;
  } catch (const Error &error) {
    throw Error(path + ": " + error.what());
  }
}

SecretBytes readStdinPassphrase() {
  return diskimage::encrypted::readPassphrase(STDIN_FILENO);
}

void checkWritable(const OutputOptions &options) {
  if (!canWrite(*options.format))
    throw Error(std::string("this host's image tool cannot write ") + options.format->code + " (" +
                options.format->description + ") images");
  if (options.encryption.empty())
    return;
  encryptionBits(options.encryption);
  if (!options.passphrase)
    throw Error("-encryption needs -stdinpass: the passphrase is read from standard input only");
}

void writeImageFile(const diskimage::BlockDevice &volume, const std::string &path,
                    const OutputOptions &options, const std::function<void(uint32_t crc)> &check) {
  checkWritable(options);
  if (options.format->flat)
    checkRoomFor(storedBytes(volume), path);
  diskimage::OutputFile output(path);
  // An encrypted image holds the whole UDIF file as its payload.
  std::unique_ptr<EncryptedDevice> encrypted;
  if (!options.encryption.empty())
    encrypted = EncryptedDevice::create(output.device(), encryptionBits(options.encryption),
                                        *options.passphrase);
  diskimage::DeviceSink sink(encrypted ? static_cast<diskimage::BlockDevice &>(*encrypted)
                                       : output.device());
  diskimage::udif::WriteOptions write;
  write.chunkType = options.format->chunkType;
  write.flat = options.format->flat;
  write.level = options.level;
  const uint32_t crc = diskimage::udif::writeImage(volume, sink, write);
  if (encrypted) {
    encrypted->finish();
    encrypted.reset();
  }
  if (check)
    check(crc);
  output.commit();
}

const diskimage::udif::ImageFormat &formatNamed(const std::string &code) {
  if (const auto *format = diskimage::udif::findImageFormat(code))
    return *format;
  throw Error("invalid image format " + code);
}

std::string imagePath(const std::string &path) {
  const std::string suffix = ".dmg";
  if (path.size() >= suffix.size() &&
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
    return path;
  return path + suffix;
}

} // namespace hdiutil
