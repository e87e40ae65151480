#include "fakeplatformui.h"

#include "builder/builderror.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using Field = AppState::Field;

namespace {

// A pipeline that logs the given lines, then throws what `fail` throws (if anything).
AppState::BuildRunner fakeBuild(QStringList lines, std::function<void()> fail = {},
                                DMGProject *seen = nullptr) {
  return [=](const DMGProject &project, const QUrl &, const AppState::LogFunction &log) {
    if (seen)
      *seen = project;
    for (const auto &line : lines)
      log(line);
    if (fail)
      fail();
  };
}

struct BuildTest : ::testing::Test {
  FakePlatformUi ui;
  QTemporaryDir dir;
  QString output = dir.filePath("out.dmg");

  void confirmPanel() { ui.fileAnswers.push_back(output); }
};

} // namespace

TEST_F(BuildTest, SuccessLogsEveryLineAndRecordsTheOutput) {
  AppState state(ui, fakeBuild({"one", "two\nlines", "three"}));
  confirmPanel();
  ChangeRecorder changes(state);
  state.build();
  // Set at once, before any line has arrived.
  EXPECT_TRUE(state.isBuilding());
  EXPECT_TRUE(state.buildLog().isEmpty());
  EXPECT_EQ(std::vector<Field>(changes.fields.begin(), changes.fields.begin() + 4),
            (std::vector<Field>{Field::isBuilding, Field::buildLog, Field::buildError,
                                Field::lastOutputURL}));
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  EXPECT_EQ(state.buildLog(), "one\ntwo\nlines\nthree\n");
  EXPECT_EQ(state.lastOutputURL(), QUrl::fromLocalFile(output));
  EXPECT_FALSE(state.buildError());
  EXPECT_EQ(ui.savePanels.at(0).suggestedName, "My App.dmg");

  state.revealLastOutput();
  EXPECT_EQ(ui.revealed, std::vector<QString>{output});
}

TEST_F(BuildTest, FailuresEndWithTheirMessageAfterEveryEarlierLine) {
  QStringList many;
  for (int i = 0; i < 500; ++i)
    many << QString::number(i);
  const std::pair<std::function<void()>, QString> failures[] = {
      {[] { throw BuildError("hdiutil create failed: no space"); },
       "hdiutil create failed: no space"},
      {[] { throw std::runtime_error("disk full"); }, "disk full"},
      {[] { throw 42; }, "The build stopped with an unknown error."}};
  for (const auto &[fail, message] : failures) {
    AppState state(ui, fakeBuild(many, fail));
    confirmPanel();
    state.build();
    ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
    EXPECT_EQ(state.buildError(), message);
    EXPECT_EQ(state.buildLog(), many.join('\n') + "\n\n❌ " + message + "\n");
    EXPECT_FALSE(state.lastOutputURL());
    state.revealLastOutput();
    EXPECT_TRUE(ui.revealed.empty());

    // Cancelling the next save panel keeps the failed build's state.
    state.build();
    EXPECT_FALSE(state.isBuilding());
    EXPECT_EQ(state.buildError(), message);
    EXPECT_TRUE(state.buildLog().endsWith(message + "\n"));
  }
}

TEST_F(BuildTest, BuildsACopyMigratedBeforeItIsTaken) {
  DMGProject seen;
  AppState state(ui, fakeBuild({}, {}, &seen));
  state.editProject([](DMGProject &p) {
    p.volumeName = "";
    p.iconUsesTopLeftCoords = true;
  });
  confirmPanel();
  state.build();
  state.editProject([](DMGProject &p) { p.volumeName = "Edited meanwhile"; });
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  EXPECT_EQ(seen.volumeName, "");
  EXPECT_FALSE(seen.iconUsesTopLeftCoords);
  EXPECT_FALSE(state.isDirty());
  EXPECT_EQ(ui.savePanels.at(0).suggestedName, "Untitled.dmg");
}

TEST_F(BuildTest, OnlyOneBuildRunsAndQuittingWaitsForIt) {
  std::atomic<bool> release = false;
  std::atomic<int> runs = 0;
  auto blocking = [&](const DMGProject &, const QUrl &, const AppState::LogFunction &log) {
    ++runs;
    while (!release)
      QThread::msleep(1);
    for (int i = 0; i < 100; ++i)
      log("late line");
  };
  {
    AppState state(ui, blocking);
    confirmPanel();
    state.build();
    confirmPanel();
    state.build(); // refused while the first one runs
    EXPECT_EQ(ui.savePanels.size(), 1u);
    release = true;
    // Destroyed while the build still runs and posts lines.
  }
  EXPECT_EQ(runs, 1);
  QCoreApplication::processEvents();
}

TEST_F(BuildTest, RunsTheDiskImageBuilderByDefault) {
  // The starter project ships no file, which the builder refuses before running any tool.
  AppState state(ui);
  confirmPanel();
  state.build();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  EXPECT_EQ(state.buildError(), "Add at least one file or folder before building.");
  // The error is the log's first line: no blank line above it.
  EXPECT_EQ(state.buildLog(), "❌ Add at least one file or folder before building.\n");
  EXPECT_FALSE(QFileInfo::exists(output));
}
