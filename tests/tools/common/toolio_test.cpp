#include "support/testfiles.h"

#include "common/toolio.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

diskimage::binary::Bytes bytes(const char *text) {
  return diskimage::binary::Bytes(text, text + std::strlen(text));
}

// A link at the file's place or at its temporary name is never written through.
TEST(WriteFileAtomically, NeverWritesThroughALink) {
  QTemporaryDir dir;
  const QString user = dir.filePath("user.txt");
  const QString target = dir.filePath("volume/.DS_Store");
  const QString temporary = target + ".tmp-" + QString::number(::getpid());
  const struct {
    QString link;
    bool written;
  } cases[] = {{target, true}, {temporary, false}};
  for (const auto &c : cases) {
    writeFile(user, "the user's file");
    QDir().mkpath(dir.filePath("volume"));
    ASSERT_TRUE(QFile::link(user, c.link));
    std::string error;
    EXPECT_EQ(tools::writeFileAtomically(target.toStdString(), bytes("store"), error), c.written)
        << error;
    EXPECT_EQ(readFile(user), "the user's file");
    if (c.written) {
      EXPECT_FALSE(QFileInfo(target).isSymLink());
      EXPECT_EQ(readFile(target), "store");
    } else {
      EXPECT_TRUE(QString::fromStdString(error).startsWith(temporary)) << error;
    }
    QDir(dir.filePath("volume")).removeRecursively();
  }
}

} // namespace
