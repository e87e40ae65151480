#include "app/applinks.h"
#include "app/updatefeed.h"
#include "app/updater.h"
#include "updateservicesstub.h"
#include "urlrecorder.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(UpdateFeed, VersionsCompareDigitRunsByValue) {
  const struct {
    const char *a, *b;
    int order;
  } cases[] = {
      {"1.0.100", "1.0.27", 1},  {"1.0.9", "1.0.27", -1},   {"1.0.27", "1.0.27", 0},
      {"1.0.27.1", "1.0.27", 1}, {"1.1", "1.0.27", 1},      {"2", "10", -1},
      {"1.0.027", "1.0.27", 0},  {"1.0.27b", "1.0.27a", 1}, {"", "1", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateFeed, ReadsOnlyAnObjectWithAVersionString) {
  EXPECT_FALSE(UpdateFeed::read(std::nullopt));
  for (const char *body : {"", "<html><body>502 Bad Gateway</body></html>", "[1, 2]", "\"1.0.30\"",
                           "null", "{\"version\": 1.1}", "{\"version\": null}",
                           "{\"url\": \"https://velmora.app/x\"}", "{\"version\": \"1.1\""})
    EXPECT_FALSE(UpdateFeed::read(QByteArray(body))) << body;

  const auto plain = UpdateFeed::read(QByteArray(R"({"version": "1.1", "url": 7, "x": []})"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->version, "1.1");
  EXPECT_FALSE(plain->link);
  const auto linked = UpdateFeed::read(QByteArray(R"({"version": "1.1", "url": "a b"})"));
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->link, "a b");
}

TEST(UpdateFeed, OnlyAnHttpsLinkWithAHostIsOpened) {
  const QUrl fallback = AppLinks::download();
  EXPECT_EQ(UpdateFeed::downloadLink(std::nullopt, fallback), fallback);
  EXPECT_EQ(UpdateFeed::downloadLink("https://cdn.example.org/Velmora-1.1.dmg", fallback),
            QUrl("https://cdn.example.org/Velmora-1.1.dmg"));
  for (const char *link : {"http://velmora.app/download", "file:///usr/bin/xterm",
                           "javascript:alert(1)", "smb://host/share", "https://", "not a url",
                           "https://velmora.app@evil.example/", "/download"})
    EXPECT_EQ(UpdateFeed::downloadLink(QString(link), fallback), fallback) << link;
}

TEST(AppLinks, AddressesOnTheConfiguredHost) {
  const QString host = QStringLiteral(VELMORA_WEBSITE_HOST);
  EXPECT_EQ(AppLinks::website().toString(), "https://" + host);
  EXPECT_EQ(AppLinks::download().toString(), "https://" + host + "/download");
  EXPECT_EQ(AppLinks::appcast().toString(), "https://" + host + "/appcast.json");
  EXPECT_EQ(Updater::appcastURL(), AppLinks::appcast());
  EXPECT_EQ(Updater::downloadURL(), AppLinks::download());
  EXPECT_EQ(Updater::currentVersion(), "1.0.27");
}

// The check against a fake network, with the alerts answered from a script.
struct UpdateCheck : ::testing::Test, UpdateServicesStub {
  UrlRecorder urls;

  UpdateCheck() { answer = 0; }

  void serve(const QByteArray &body, int status = 200) {
    network.responses.insert(AppLinks::appcast(), {status, body});
  }
  // Runs one check until its reply has been handled.
  void check(bool userInitiated) {
    const int before = network.answered;
    Updater::check(userInitiated);
    ASSERT_TRUE(processUntil([&] { return network.answered == before + 1; }));
  }
};

TEST_F(UpdateCheck, RequestsTheFeedOverHttpsWithATimeOut) {
  serve(R"({"version": "1.0.27"})");
  check(true);
  const QNetworkRequest &request = network.requests.constFirst();
  EXPECT_EQ(request.url(), QUrl("https://" VELMORA_WEBSITE_HOST "/appcast.json"));
  EXPECT_EQ(network.operations.constFirst(), QNetworkAccessManager::GetOperation);
  EXPECT_EQ(request.transferTimeout(), 8000);
  EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
            QNetworkRequest::NoLessSafeRedirectPolicy);
}

TEST_F(UpdateCheck, SameVersionIsReportedOnlyWhenAsked) {
  serve(R"({"version": "1.0.27"})");
  check(false);
  EXPECT_TRUE(alerts.empty());
  check(true);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "You’re Up to Date");
  EXPECT_EQ(alerts[0].informativeText, "Velmora 1.0.27 is the latest version.");
  EXPECT_TRUE(alerts[0].buttons.isEmpty());
  // An older version is no offer either.
  serve(R"({"version": "1.0.9"})");
  check(true);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].message, "You’re Up to Date");
  EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(UpdateCheck, NewerVersionIsOfferedAlsoAtLaunch) {
  const struct {
    const char *feed;
    QUrl opened;
  } cases[] = {
      {R"({"version": "1.0.100", "url": "https://cdn.example.org/v.dmg"})",
       QUrl("https://cdn.example.org/v.dmg")},
      {R"({"version": "1.1"})", AppLinks::download()},
      {R"({"version": "1.1", "url": 3})", AppLinks::download()},
      {R"({"version": "1.1", "url": "file:///bin/sh"})", AppLinks::download()},
      {R"({"version": "1.1", "url": "http://velmora.app/v.dmg"})", AppLinks::download()},
  };
  for (const auto &c : cases) {
    alerts.clear();
    urls.opened.clear();
    serve(c.feed);
    answer = 0; // Download
    check(false);
    ASSERT_EQ(alerts.size(), 1u) << c.feed;
    EXPECT_EQ(alerts[0].buttons, QStringList({"Download", "Later"}));
    EXPECT_EQ(alerts[0].informativeText, "You have 1.0.27. Would you like to download the update?");
    EXPECT_EQ(urls.opened, QList<QUrl>{c.opened}) << c.feed;
  }
  EXPECT_EQ(alerts[0].message, "Velmora 1.1 is available");

  urls.opened.clear();
  answer = 1; // Later
  check(true);
  EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(UpdateCheck, FailuresAreReportedOnlyWhenAsked) {
  const std::function<void()> setups[] = {
      [this] { network.responses.clear(); }, // no answer at all
      [this] {
        network.responses.insert(AppLinks::appcast(), {0, {}, QNetworkReply::TimeoutError});
      },
      [this] { serve("<html>Internal Server Error</html>", 500); },
      [this] { serve(R"({"version": 1.1})"); },
      [this] { serve("[]"); },
      [this] { serve(""); },
  };
  for (const auto &setup : setups) {
    alerts.clear();
    setup();
    check(false);
    EXPECT_TRUE(alerts.empty());
    check(true);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Couldn’t Check for Updates");
    EXPECT_EQ(alerts[0].informativeText,
              "Please try again later or visit " VELMORA_WEBSITE_HOST ".");
  }
  // An error page that holds a feed is read as one.
  alerts.clear();
  serve(R"({"version": "1.0.27"})", 404);
  check(true);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "You’re Up to Date");
}

TEST_F(UpdateCheck, TwoChecksShowTwoAlerts) {
  serve(R"({"version": "1.0.27"})");
  Updater::check(true);
  Updater::check(true);
  EXPECT_TRUE(alerts.empty()); // nothing before the replies come back
  EXPECT_TRUE(processUntil([this] { return alerts.size() == 2; }));
}

TEST(UpdaterPreference, AutoCheckDefaultsToOn) {
  QSettings().remove(Updater::autoCheckKey);
  EXPECT_TRUE(Updater::autoCheck());
  Updater::setAutoCheck(false);
  EXPECT_FALSE(QSettings().value("autoCheckUpdates").toBool());
  EXPECT_FALSE(Updater::autoCheck());
  QSettings().remove(Updater::autoCheckKey);
}

} // namespace
