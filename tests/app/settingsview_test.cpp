#include "app/aboutsettings.h"
#include "app/applinks.h"
#include "app/helpsettings.h"
#include "app/languagesettings.h"
#include "app/preftabbutton.h"
#include "app/settingstab.h"
#include "app/settingsview.h"
#include "app/themecard.h"
#include "app/themesettings.h"
#include "app/updater.h"
#include "app/updatessettings.h"
#include "app/velmoraapp.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"
#include "updateservicesstub.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts the shared theme, language and pane back as they were.
struct SettingsViewTest : ::testing::Test {
  AppTheme theme = ThemeManager::shared().theme();
  QString code = LanguageManager::shared().code();

  SettingsViewTest() { QSettings().remove(SettingsTab::key); }
  ~SettingsViewTest() override {
    ThemeManager::shared().setTheme(theme);
    LanguageManager::shared().setCode(code);
    QSettings().remove(SettingsTab::key);
    QSettings().remove(Updater::autoCheckKey);
  }

  static QStringList labelTexts(const QWidget *root) {
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
      texts.append(label->text());
    return texts;
  }
  static QList<int> selectedTabs(const SettingsView &view) {
    QList<int> ids;
    for (const auto &tab : SettingsView::tabs())
      if (view.tabButton(tab.id)->isSelected())
        ids.append(tab.id);
    return ids;
  }
};

TEST_F(SettingsViewTest, SidebarTableAndSize) {
  SettingsView view(ThemeManager::shared(), LanguageManager::shared());
  EXPECT_EQ(view.size(), QSize(640, 500));
  QStringList titles;
  for (const auto &tab : SettingsView::tabs()) {
    titles.append(QString::number(tab.id) + " " + view.tabButton(tab.id)->text());
    EXPECT_EQ(view.tabButton(tab.id)->toolTip(), view.tabButton(tab.id)->text());
  }
  EXPECT_EQ(titles, QStringList({"0 Language", "1 Theme", "3 Updates", "4 About", "5 Help"}));
  EXPECT_FALSE(view.tabButton(2));
  EXPECT_TRUE(labelTexts(&view).contains("Velmora"));
}

TEST_F(SettingsViewTest, StoredSectionPicksThePane) {
  const struct {
    std::optional<int> stored;
    const char *pane;
    QList<int> selected;
  } cases[] = {
      {std::nullopt, "LanguageSettings", {0}},
      {0, "LanguageSettings", {0}},
      {1, "ThemeSettings", {1}},
      {3, "UpdatesSettings", {3}},
      {4, "AboutSettings", {4}},
      {5, "HelpSettings", {5}},
      {2, "HelpSettings", {}},
      {-1, "HelpSettings", {}},
      {9, "HelpSettings", {}},
  };
  for (const auto &c : cases) {
    if (c.stored)
      QSettings().setValue(SettingsTab::key, *c.stored);
    else
      QSettings().remove(SettingsTab::key);
    SettingsView view(ThemeManager::shared(), LanguageManager::shared());
    EXPECT_STREQ(view.pane()->metaObject()->className(), c.pane) << c.stored.value_or(-99);
    EXPECT_EQ(selectedTabs(view), c.selected) << c.stored.value_or(-99);
  }
}

TEST_F(SettingsViewTest, RowsAndMenuWritesSwitchThePane) {
  ThemeManager::shared().setTheme(AppTheme::system);
  LanguageManager::shared().setCode("en");
  SettingsView view(ThemeManager::shared(), LanguageManager::shared());
  view.show();
  QTest::mouseClick(view.tabButton(4), Qt::LeftButton, {}, QPoint(120, 10));
  EXPECT_EQ(QSettings().value(SettingsTab::key).toInt(), 4);
  EXPECT_TRUE(qobject_cast<AboutSettings *>(view.pane()));
  EXPECT_EQ(view.paneIdentity(), "en-4-Default");

  // The same row again keeps the pane.
  QPointer<QWidget> pane = view.pane();
  view.tabButton(4)->click();
  EXPECT_EQ(view.pane(), pane);

  SettingsTab::shared().setValue(SettingsTab::help);
  EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(processUntil([&] { return !pane; }));
  EXPECT_TRUE(qobject_cast<HelpSettings *>(view.pane()));
  EXPECT_EQ(selectedTabs(view), QList<int>{5});
}

TEST_F(SettingsViewTest, ThemeCardsSelectAndApply) {
  ThemeManager::shared().setTheme(AppTheme::system);
  SettingsTab::shared().setValue(SettingsTab::theme);
  SettingsView view(ThemeManager::shared(), LanguageManager::shared());
  auto *pane = qobject_cast<ThemeSettings *>(view.pane());
  ASSERT_TRUE(pane);
  QStringList names;
  for (const ThemeCard *card : pane->cards())
    names.append(card->theme().rawValue() + (card->isSelected() ? "*" : ""));
  EXPECT_EQ(names, QStringList({"Default*", "Midnight Blue", "Emerald", "Sky Blue"}));
  EXPECT_TRUE(labelTexts(pane).contains("Current theme"));

  pane->cards()[1]->click();
  ASSERT_TRUE(processUntil([] { return ThemeManager::shared().theme() == AppTheme::midnight; }));
  EXPECT_EQ(QSettings().value(ThemeManager::storageKey).toString(), "Midnight Blue");
  EXPECT_EQ(view.paneIdentity(), LanguageManager::shared().code() + "-1-Midnight Blue");
  auto *rebuilt = qobject_cast<ThemeSettings *>(view.pane());
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(rebuilt->cards()[1]->isSelected());
  EXPECT_FALSE(rebuilt->cards()[0]->isSelected());
  EXPECT_TRUE(labelTexts(rebuilt).contains("Midnight Blue"));
}

TEST_F(SettingsViewTest, ThemeCardBordersAndDescriptions) {
  ThemeManager::shared().setTheme(AppTheme::emerald);
  ThemeCard selected(AppTheme::emerald, true), other(AppTheme::skyBlue, false);
  for (ThemeCard *card : {&selected, &other})
    card->resize(150, card->sizeHint().height());
  const QImage on = selected.grab().toImage(), off = other.grab().toImage();
  // The swatch's left edge, halfway down: the accent in a 3-point border when selected.
  const int y = 6 + ThemeCard::swatchHeight / 2;
  EXPECT_EQ(on.pixelColor(7, y).rgb(), AppTheme(AppTheme::emerald).accent().rgb());
  EXPECT_EQ(on.pixelColor(8, y).rgb(), AppTheme(AppTheme::emerald).accent().rgb());
  EXPECT_NE(off.pixelColor(8, y).rgb(), AppTheme(AppTheme::skyBlue).accent().rgb());

  EXPECT_EQ(ThemeCard::descriptionLines("Short", 130), QStringList{"Short"});
  const QStringList cut = ThemeCard::descriptionLines(
      "A description far too long to fit into the two lines that a card offers for it", 80);
  ASSERT_EQ(cut.size(), 2);
  EXPECT_TRUE(cut[1].endsWith(QChar(0x2026)));
  EXPECT_EQ(ThemeSettings::columnCount(451), 3);
  EXPECT_EQ(ThemeSettings::columnCount(100), 1);
  EXPECT_EQ(ThemeSettings::columnCount(294), 2);
}

TEST_F(SettingsViewTest, LanguagePaneRowsAndRegions) {
  LanguageManager &lang = LanguageManager::shared();
  lang.setCode("system");
  {
    LanguageSettings pane(lang);
    const auto rows = pane.findChildren<LanguageRow *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_EQ(rows[0]->primaryName(), "System Default");
    EXPECT_EQ(rows[0]->secondLine(), "");
    EXPECT_EQ(rows[0]->codeText(), "");
    EXPECT_EQ(rows[1]->primaryName(), "English");
    EXPECT_EQ(rows[1]->secondLine(), "English");
    EXPECT_EQ(rows[1]->codeText(), "en");
    const QStringList texts = labelTexts(&pane);
    EXPECT_TRUE(texts.contains("System Default")); // the current language's native name
    EXPECT_TRUE(texts.contains("1 language packs embedded in Velmora"));
    QStringList boxes;
    for (const QGroupBox *box : pane.findChildren<QGroupBox *>("region"))
      boxes.append(box->title());
    EXPECT_EQ(boxes, QStringList({"General", "Europe"}));

    rows[1]->click();
    EXPECT_TRUE(processUntil([&] { return lang.code() == "en"; }));
  }
  lang.setCode("xx");
  {
    LanguageSettings pane(lang);
    for (const LanguageRow *row : pane.findChildren<LanguageRow *>())
      EXPECT_FALSE(row->isSelected());
  }
  // A region whose rows are apart gets one box, with a divider between its rows only.
  const QList<AppLanguage> catalog{
      {"a", "A", "A", "North"}, {"b", "B", "B", "South"}, {"c", "C", "C", "North"}};
  EXPECT_EQ(LanguageSettings::regions(catalog), QStringList({"North", "South"}));
  LanguageSettings pane(lang, &catalog);
  const auto boxes = pane.findChildren<QGroupBox *>("region");
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0]->findChildren<LanguageRow *>().size(), 2);
  EXPECT_EQ(boxes[0]->findChildren<QFrame *>().size(), 1);
  EXPECT_EQ(boxes[1]->findChildren<QFrame *>().size(), 0);
}

TEST_F(SettingsViewTest, UpdatesPane) {
  UpdateServicesStub updates;
  FakeNetwork &network = updates.network;
  const std::vector<UpdateAlert> &alerts = updates.alerts;
  network.responses.insert(AppLinks::appcast(), {200, R"({"version": "1.0.27"})"});

  UpdatesSettings pane(LanguageManager::shared());
  EXPECT_TRUE(labelTexts(&pane).contains("1.0.27"));
  EXPECT_TRUE(pane.autoCheckBox()->isChecked());
  pane.autoCheckBox()->click();
  EXPECT_EQ(QSettings().value(Updater::autoCheckKey).toString(), "false");
  EXPECT_FALSE(Updater::autoCheck());
  pane.autoCheckBox()->click();
  EXPECT_TRUE(Updater::autoCheck());

  pane.checkNowButton()->click();
  EXPECT_TRUE(processUntil([&] { return alerts.size() == 1; }));
  EXPECT_EQ(alerts[0].message, "You’re Up to Date");
}

TEST_F(SettingsViewTest, AboutAndHelpOpenTheWebsite) {
  UrlRecorder urls;
  AboutSettings about(LanguageManager::shared(), ThemeManager::shared());
  EXPECT_EQ(about.versionLabel()->text(), "Version 1.0.27");
  EXPECT_EQ(about.hostLink()->text(), VELMORA_WEBSITE_HOST);
  EXPECT_FALSE(about.iconLabel()); // the test application has no icon
  // With the application's icon, as the app has, the pane starts with it.
  QApplication::setWindowIcon(VelmoraApp::applicationIcon());
  AboutSettings iconic(LanguageManager::shared(), ThemeManager::shared());
  QApplication::setWindowIcon(QIcon());
  ASSERT_TRUE(iconic.iconLabel());
  EXPECT_EQ(iconic.iconLabel()->size(), QSize(84, 84));
  EXPECT_FALSE(iconic.iconLabel()->pixmap().isNull());
  about.visitButton()->click();
  about.hostLink()->click();

  HelpSettings help(LanguageManager::shared(), ThemeManager::shared());
  EXPECT_EQ(help.websiteLink()->text(), "https://" VELMORA_WEBSITE_HOST);
  help.show();
  help.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
  help.websiteLink()->click();
  QTest::keyClick(&help, Qt::Key_Return);
  EXPECT_EQ(urls.opened, QList<QUrl>(4, AppLinks::website()));
}

} // namespace
