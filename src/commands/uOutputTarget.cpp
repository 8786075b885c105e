/*
 * Decides whether an output may be written to a path, telling or asking the user in a message box.
 * AcceptOutputTarget goes through RefuseTableTarget first and asks about replacing a file only if
 * that lets the path pass.
 */
#include "commands/uOutputTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "os/OutputTarget.h"
#include "form/uDataForm.h"

QString TableTargetWords() {
  return QObject::tr("That file is the open table itself; choose another name.");
}

bool RefuseTableTarget(TDataForm& Form, const QString& Path, const QString& Title,
                       const QString& Prefix, QWidget* Owner) {
  if (!OutputIsTable(Form.Engine().Path(), QFile::encodeName(Path).toStdString())) return false;
  QMessageBox Box(
      QMessageBox::Warning, Title,
      QObject::tr("The records could not be exported to %1.").arg(QDir::toNativeSeparators(Path)),
      QMessageBox::Ok, Owner);
  Box.setObjectName(Prefix + QStringLiteral("ExportFailed"));
  Box.setInformativeText(TableTargetWords());
  Box.exec();
  return true;
}

bool AcceptOutputTarget(TDataForm& Form, const QString& Path, const QString& Title,
                        const QString& Prefix, QWidget* Owner) {
  // The open table is a file that exists, so with the checks swapped the user would be offered to
  // replace it.
  if (RefuseTableTarget(Form, Path, Title, Prefix, Owner)) return false;
  if (!QFileInfo::exists(Path)) return true;
  QMessageBox Box(QMessageBox::Warning, Title,
                  QObject::tr("%1 already exists.\nDo you want to replace it?")
                      .arg(QDir::toNativeSeparators(Path)),
                  QMessageBox::Yes | QMessageBox::No, Owner);
  Box.setObjectName(Prefix + QStringLiteral("Replace"));
  Box.setDefaultButton(QMessageBox::No);
  // Only Yes lets the output go on; No is the default, so a hasty Enter keeps the file.
  return Box.exec() == QMessageBox::Yes;
}
