// The update check against a feed server of our own on 127.0.0.1 that answers slowly, without
// end or with hostile text. Every server here is bounded in what it sends.
#include "app/updatefeed.h"
#include "app/updater.h"
#include "updateservicesstub.h"
#include "urlrecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sends every request to the loopback server instead, over plain HTTP.
class LoopbackNetwork : public QNetworkAccessManager {
public:
  explicit LoopbackNetwork(quint16 port) : mPort(port) {}

protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                               QIODevice *data) override {
    QNetworkRequest request = original;
    QUrl url = request.url();
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(mPort);
    request.setUrl(url);
    return QNetworkAccessManager::createRequest(op, request, data);
  }

private:
  quint16 mPort;
};

// A one-connection HTTP server: once the request has come, `serve` is called with the socket.
class FeedServer : public QTcpServer {
public:
  using Serve = std::function<void(QTcpSocket &)>;
  explicit FeedServer(Serve serve) : mServe(std::move(serve)) {
    EXPECT_TRUE(listen(QHostAddress::LocalHost));
    connect(this, &QTcpServer::newConnection, this, [this] {
      QTcpSocket *socket = nextPendingConnection();
      mSocket = socket;
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        mRequest += socket->readAll();
        if (!mStarted && mRequest.contains("\r\n\r\n")) {
          mStarted = true;
          mServe(*socket);
        }
      });
    });
  }

  QByteArray mRequest;
  QPointer<QTcpSocket> mSocket;

private:
  Serve mServe;
  bool mStarted = false;
};

const QByteArray kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

struct LoopbackCheck : ::testing::Test, UpdateServicesStub {
  std::unique_ptr<FeedServer> server;
  std::unique_ptr<LoopbackNetwork> loopback;

  void start(FeedServer::Serve serve) {
    server = std::make_unique<FeedServer>(std::move(serve));
    loopback = std::make_unique<LoopbackNetwork>(server->serverPort());
    Updater::services().network = [this]() -> QNetworkAccessManager & { return *loopback; };
  }
  // Runs a check the user asked for until it shows its alert (at most the limit).
  bool check(qint64 limitMs) {
    Updater::check(true);
    return processUntil([this] { return !alerts.empty(); }, limitMs);
  }
};

TEST_F(LoopbackCheck, PlainFeedIsRead) {
  start([](QTcpSocket &socket) {
    const QByteArray body = R"({"version": "1.0.27"})";
    socket.write(kHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                 body);
  });
  ASSERT_TRUE(check(5000));
  EXPECT_EQ(alerts[0].message, "You’re Up to Date");
  EXPECT_TRUE(server->mRequest.startsWith("GET /appcast.json HTTP/1.1\r\n"));
}

// A byte every 300 ms never trips the pause time-out; the check still ends at its limit.
TEST_F(LoopbackCheck, SlowFeedEndsWithinTheTimeLimit) {
  EXPECT_EQ(Updater::services().timeLimit, std::chrono::seconds(8)); // the application's
  Updater::services().timeLimit = std::chrono::milliseconds(1000);
  int sent = 0;
  QTimer trickle;
  start([&](QTcpSocket &socket) {
    socket.write(kHeaders + "Content-Length: 100\r\n\r\n");
    QObject::connect(&trickle, &QTimer::timeout, &socket, [&] {
      if (sent < 10 && socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(sent == 0 ? "{" : " ");
        ++sent;
      }
    });
    trickle.start(300);
  });
  QElapsedTimer elapsed;
  elapsed.start();
  ASSERT_TRUE(check(10000));
  EXPECT_GE(elapsed.elapsed(), 1000);
  EXPECT_LT(elapsed.elapsed(), 3000); // before the last byte
  EXPECT_EQ(alerts[0].message, "Couldn’t Check for Updates");
}

// A body without end: the check stops reading, and the server can send only what the socket
// buffers hold.
TEST_F(LoopbackCheck, HugeFeedIsNotBuffered) {
  constexpr qint64 bound = 256ll << 20;
  qint64 sent = 0;
  const QByteArray chunk(64 * 1024, ' ');
  start([&](QTcpSocket &socket) {
    socket.write(kHeaders + "\r\n{\"version\": \"1.0.27\"");
    auto more = [&] {
      while (sent < bound && socket.bytesToWrite() < 4 * chunk.size() &&
             socket.state() == QAbstractSocket::ConnectedState)
        sent += socket.write(chunk);
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, more);
    more();
  });
  ASSERT_TRUE(check(15000));
  EXPECT_EQ(alerts[0].message, "Couldn’t Check for Updates");
  EXPECT_LT(sent, 64ll << 20);
}

TEST_F(LoopbackCheck, DeclaredHugeLengthIsRefused) {
  start([](QTcpSocket &socket) {
    socket.write(kHeaders + "Content-Length: 2147483648\r\n\r\n{\"version\": \"1.0.27\"");
  });
  ASSERT_TRUE(check(5000));
  EXPECT_EQ(alerts[0].message, "Couldn’t Check for Updates");
}

// Markup, line breaks and a very long text in the version reach the alert only as plain,
// bounded text.
TEST_F(LoopbackCheck, HostileVersionIsShownPlainAndBounded) {
  const QString hostile = "9<b>" + QString(5000, u'9') + "</b>\n<img src=x>";
  start([&](QTcpSocket &socket) {
    const QByteArray body = R"({"version": ")" + hostile.toUtf8().replace("\n", "\\n") + "\"}";
    socket.write(kHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                 body);
  });
  ASSERT_TRUE(check(5000));
  const QString shown = "9<b>" + QString(UpdateFeed::maxShownVersionLength - 5, u'9') + "…";
  EXPECT_EQ(alerts[0].message, "Velmora " + shown + " is available");
}

TEST(UpdateFeed, ShownVersionIsPlainAndBounded) {
  const struct {
    QString version, shown;
  } cases[] = {
      {"1.0.28", "1.0.28"},
      {"1.0\n28\t\u200e", "1.0 28  "},
      {QString(32, u'1'), QString(32, u'1')},
      {QString(33, u'1'), QString(31, u'1') + "…"},
      // A pair of surrogates is never cut in two.
      {QString(30, u'1') + QString::fromUtf8("😀😀"), QString(30, u'1') + "…"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UpdateFeed::shownVersion(c.version), c.shown) << c.version.toStdString();
}

// The alert box itself takes no markup.
TEST(UpdateAlertBox, ShowsItsTextPlain) {
  Qt::TextFormat format = Qt::RichText;
  QString text;
  QTimer::singleShot(0, [&] {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
        format = box->textFormat();
        text = box->text();
        box->done(0);
      }
    }
  });
  Updater::showAlert({"Velmora <b>2</b> is available", "info", {}});
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(text, "Velmora <b>2</b> is available");
}

} // namespace
