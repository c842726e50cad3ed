// The browser stand-in of the sign-in tests: it opens the authorization page, which the
// tests' OAuth server answers with a redirect, and follows that redirect to the program's
// loopback port as a browser would.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace vantrel::testing {

class LoopbackBrowser {
 public:
  void Open(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* page = network_.get(request);
    QObject::connect(page, &QNetworkReply::finished, [this, page] {
      page->deleteLater();
      const QUrl next = page->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
      if (!next.isValid()) return;
      QNetworkReply* back = network_.get(QNetworkRequest(next));
      QObject::connect(back, &QNetworkReply::finished, back, &QObject::deleteLater);
    });
  }

 private:
  QNetworkAccessManager network_;
};

}  // namespace vantrel::testing
