#include "fakenetwork.h"

#include <QTimer>

namespace {

// A reply that finishes on the next turn of the event loop with its canned body.
class FakeReply : public QNetworkReply {
public:
  FakeReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
            const FakeNetwork::Response &response, QObject *parent)
      : QNetworkReply(parent), mBody(response.body) {
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly);
    if (response.failure != QNetworkReply::NoError) {
      mBody.clear();
      setError(response.failure, QStringLiteral("fake failure"));
    } else {
      setAttribute(QNetworkRequest::HttpStatusCodeAttribute, response.status);
      if (response.status >= 400)
        setError(QNetworkReply::ContentNotFoundError, QStringLiteral("fake HTTP error"));
    }
    QTimer::singleShot(0, this, [this, failed = error() != NoError] {
      if (failed)
        emit errorOccurred(error());
      setFinished(true);
      emit readyRead();
      emit finished();
    });
  }

  void abort() override {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return mBody.size() - mRead + QNetworkReply::bytesAvailable();
  }

protected:
  qint64 readData(char *data, qint64 maxSize) override {
    const qint64 count = qMin(maxSize, qint64(mBody.size()) - mRead);
    if (count <= 0)
      return -1;
    memcpy(data, mBody.constData() + mRead, size_t(count));
    mRead += count;
    return count;
  }

private:
  QByteArray mBody;
  qint64 mRead = 0;
};

} // namespace

QNetworkReply *FakeNetwork::createRequest(Operation op, const QNetworkRequest &request,
                                          QIODevice *) {
  requests.append(request);
  operations.append(op);
  Response response = responses.value(request.url());
  if (!responses.contains(request.url()))
    response.failure = QNetworkReply::HostNotFoundError;
  auto *reply = new FakeReply(op, request, response, this);
  connect(
      reply, &QNetworkReply::finished, this, [this] { ++answered; }, Qt::QueuedConnection);
  return reply;
}
