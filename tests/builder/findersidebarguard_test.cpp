#include "builder/findersidebarguard.h"

#include "support/testenv.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

class FinderSidebarGuardTest : public ::testing::Test {
protected:
  void SetUp() override {
    mOldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", mTemp.path().toLocal8Bit());
    QFile::remove(FinderSidebarGuard::favoritesPath());
  }
  void TearDown() override {
    // No backup is left behind.
    EXPECT_TRUE(QDir(mTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QFile::remove(FinderSidebarGuard::favoritesPath());
    qputenv("TMPDIR", mOldTemp);
  }

  QStringList mLog;
  FinderSidebarGuard::LogFunction log() {
    return [this](const QString &line) { mLog.append(line); };
  }

private:
  QTemporaryDir mTemp;
  QByteArray mOldTemp;
};

TEST_F(FinderSidebarGuardTest, FavoritesLiveInTheTestHome) {
  EXPECT_TRUE(FinderSidebarGuard::favoritesPath().startsWith(TestEnv::homeDir() + "/Library/"));
}

TEST_F(FinderSidebarGuardTest, RestoresWhatTheBodyChanged) {
  const QString favorites = FinderSidebarGuard::favoritesPath();
  writeFile(favorites, "original");
  FinderSidebarGuard::preserveDuring(log(), [&] {
    mLog.append("body");
    writeFile(favorites, "changed by the Finder");
  });
  EXPECT_EQ(readFile(favorites), "original");
  EXPECT_EQ(mLog, QStringList({"Preserving Finder sidebar favorites…", "body",
                               "Restored Finder sidebar favorites."}));
}

TEST_F(FinderSidebarGuardTest, RestoresAFileTheBodyRemovedAndPassesItsError) {
  const QString favorites = FinderSidebarGuard::favoritesPath();
  writeFile(favorites, "original");
  EXPECT_THROW(FinderSidebarGuard::preserveDuring(log(),
                                                  [&] {
                                                    QFile::remove(favorites);
                                                    throw std::runtime_error("body failed");
                                                  }),
               std::runtime_error);
  EXPECT_EQ(readFile(favorites), "original");
  EXPECT_EQ(mLog.last(), "Restored Finder sidebar favorites.");
}

TEST_F(FinderSidebarGuardTest, NoFavoritesNoLines) {
  bool ran = false;
  FinderSidebarGuard::preserveDuring(log(), [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(mLog.isEmpty());
  EXPECT_FALSE(QFile::exists(FinderSidebarGuard::favoritesPath()));
}

TEST_F(FinderSidebarGuardTest, FailedRestoreLeavesThePathAsItWasAndWarns) {
  const QString favorites = FinderSidebarGuard::favoritesPath();
  writeFile(favorites, "original");
  // A folder in the file's place cannot be replaced, not even by root.
  FinderSidebarGuard::preserveDuring(log(), [&] {
    QFile::remove(favorites);
    writeFile(favorites + "/inside", "x");
  });
  EXPECT_EQ(readFile(favorites + "/inside"), "x");
  ASSERT_EQ(mLog.size(), 2);
  EXPECT_TRUE(mLog[1].startsWith("⚠️ Could not restore Finder sidebar favorites: "));
  const QDir folder(QFileInfo(favorites).path());
  EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QFileInfo(favorites).fileName()}));
  QDir(favorites).removeRecursively();
  // The backup stays in the temporary directory; the test clears it itself.
  const QDir temp(QDir::tempPath());
  const QStringList backups = temp.entryList({"velmora-finder-favorites-*.sfl2"});
  EXPECT_EQ(backups.size(), 1);
  for (const QString &name : backups)
    QFile::remove(temp.filePath(name));
}
