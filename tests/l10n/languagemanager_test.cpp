#include "l10n/embeddedlanguagepacks.h"
#include "l10n/l10n.h"
#include "l10n/languagemanager.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

const QHash<QString, EmbeddedLanguagePacks::LanguagePack> &packs() {
  return EmbeddedLanguagePacks::packs();
}

} // namespace

TEST(LanguageManager, FreshAccountUsesEnglishTexts) {
  QSettings().remove(LanguageManager::storageKey);
  LanguageManager &manager = LanguageManager::shared();
  manager.reloadStoredCode();
  EXPECT_EQ(manager.code(), "en");
  EXPECT_EQ(manager.resolvedCode(), "en");
  EXPECT_EQ(manager.embeddedPackCount(), 1);
  // Reading the stored code writes nothing.
  EXPECT_FALSE(QSettings().contains(LanguageManager::storageKey));

  const struct {
    const char *key;
    const char *text;
  } cases[] = {
      {"menu.build_dmg", "Build DMG…"},
      {"tab.file_info_help", "Selected file’s name, type & details"},
      {"window_bg_overlay_hint",
       "For arrows and badges, use Add Image in the toolbar — not Window Background."},
      {"arrow.velmora_swoosh", "Velmora Swoosh 3D"},
      {"updates.available", "Velmora %@ is available"},
      {"updates.check_fail_title", "Couldn’t Check for Updates"},
      {"lang.system", "System Default"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(L10n::t(c.key), QString::fromUtf8(c.text)) << c.key;
}

TEST(LanguageManager, EnglishPackHoldsTheWholeTable) {
  const auto &english = packs().value("en");
  EXPECT_EQ(english.size(), 132);
  for (auto it = english.cbegin(); it != english.cend(); ++it) {
    EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    EXPECT_NE(it.key(), it.value());
  }
  const QString host = QStringLiteral(VELMORA_WEBSITE_HOST);
  ASSERT_FALSE(host.isEmpty());
  EXPECT_EQ(english.value("updates.check_fail_body"),
            "Please try again later or visit " + host + ".");
  EXPECT_EQ(english.value("help.intro"),
            "Documentation, support and product updates are available at " + host + ".");
  EXPECT_TRUE(english.value("help.website_hint").startsWith("Open " + host + " "));
}

TEST(LanguageManager, UnknownKeyYieldsTheKey) {
  EXPECT_EQ(L10n::t("no.such_key"), "no.such_key");
  EXPECT_EQ(L10n::t("Menu.Build"), "Menu.Build"); // letter case counts
}

TEST(LanguageManager, ResolvesSystemLanguage) {
  const struct {
    const char *code;
    QStringList preferred;
    const char *resolved;
  } cases[] = {
      {"system", {"en-GB", "de"}, "en"}, // two-letter prefix
      {"system", {"en"}, "en"},
      {"system", {"ja-JP", "en"}, "en"}, // no pack for the first language
      {"system", {}, "en"},
      {"en", {"ja"}, "en"},
      {"fr", {"en"}, "fr"}, // a chosen code stands even without a pack
  };
  for (const auto &c : cases)
    EXPECT_EQ(LanguageManager::resolve(c.code, c.preferred, packs()), c.resolved)
        << c.code << " " << c.preferred.join(',').toStdString();
}

TEST(LanguageManager, StoredCodeWithoutPackFallsBackToEnglish) {
  QSettings().setValue(LanguageManager::storageKey, "fr");
  LanguageManager &manager = LanguageManager::shared();
  manager.reloadStoredCode();
  EXPECT_EQ(manager.code(), "fr");
  EXPECT_EQ(manager.resolvedCode(), "fr");
  EXPECT_EQ(manager.string("toolbar.add_text"), "Add Text");
  EXPECT_EQ(manager.current().code, "system");
}

TEST(LanguageManager, SettingTheCodeStoresAndNotifiesEveryTime) {
  LanguageManager &manager = LanguageManager::shared();
  int notifications = 0;
  const QObject listener; // the connection ends with the test
  QObject::connect(&manager, &LanguageManager::codeChanged, &listener, [&] { ++notifications; });
  manager.setCode("en");
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(QSettings().value(LanguageManager::storageKey).toString(), "en");
  EXPECT_EQ(manager.current(), LanguageManager::catalog().at(1));

  manager.setCode("system");
  EXPECT_EQ(QSettings().value(LanguageManager::storageKey).toString(), "system");
  EXPECT_EQ(manager.current().code, "system");
  EXPECT_EQ(L10n::t("menu.save"), "Save");
  EXPECT_EQ(notifications, 2);
}
