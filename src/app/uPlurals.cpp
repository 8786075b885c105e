#include "app/uPlurals.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

class TEnglishPlurals final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  // Only texts with a count and a "(s)" are given a form; Qt puts the count
  // in for %n afterwards. Every other text stays as written.
  QString translate(const char*, const char* Source, const char*, int n) const override {
    if (n < 0 || !Source) return {};
    QString Text = QString::fromUtf8(Source);
    if (!Text.contains(QLatin1String("(s)"))) return {};
    return Text.replace(QLatin1String("(s)"), n == 1 ? QString() : QStringLiteral("s"));
  }
};

}  // namespace

void InstallEnglishPlurals(QCoreApplication& App) {
  QCoreApplication::installTranslator(new TEnglishPlurals(&App));
}
