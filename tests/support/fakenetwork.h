#pragma once

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

// An access manager that never leaves the process: it answers from canned responses and
// records every request. An address without a response fails as an unknown host would.
class FakeNetwork : public QNetworkAccessManager {
public:
  struct Response {
    int status = 200;
    QByteArray body;
    // A transport failure (no HTTP answer at all) when not NoError.
    QNetworkReply::NetworkError failure = QNetworkReply::NoError;
  };

  using QNetworkAccessManager::QNetworkAccessManager;

  QHash<QUrl, Response> responses;
  QList<QNetworkRequest> requests;
  QList<Operation> operations;
  // Replies whose finished() has been delivered to everyone: counted one turn after it.
  int answered = 0;

protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                               QIODevice *outgoingData) override;
};
