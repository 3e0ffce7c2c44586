#pragma once
// Stands in for the desktop while it lives: the file URLs the program asks to open are recorded,
// nothing is opened.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace hbtest {

class UrlOpener : public QObject {
  Q_OBJECT
 public:
  explicit UrlOpener(const QString& scheme = QStringLiteral("file"));
  ~UrlOpener() override;

  QList<QUrl> urls;

 public Q_SLOTS:
  void open(const QUrl& url);

 private:
  QString scheme_;
};

}  // namespace hbtest
