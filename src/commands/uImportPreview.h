// The import preview: after File > Import… has chosen a file and before
// anything is written, shows how the file will be read (separator, encoding,
// header, the columns of LastName and FirstName, each detected and each open
// to change), the first rows as they will be stored, the number of rows and
// every problem found, and lets the user cancel, skip the rows with problems,
// store the nearest letters, or import. It reads only the first megabyte,
// so that it opens at once on a file of any size; the whole file is checked
// after it closes, and a problem found there brings it back (ShowCheck).
// A vCard file (LooksLikeVcard: its content, whatever its name) shows the
// same, its problems naming a property instead of a column; the choosers
// only a CSV file has (separator, header, columns) are hidden for it.
#pragma once

#include <QDialog>
#include <QLocale>
#include <QString>

#include "exchange/CsvImport.h"
#include "exchange/VcardImport.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTableWidget;

// A count known only roughly, to two significant digits ("16,000",
// "1.5 million"), in the user's locale.
QString RoughCount(double Count, const QLocale& Locale);

class TImportPreview final : public QDialog {
  Q_OBJECT

 public:
  // The first rows shown.
  static constexpr int kShownRows = 20;

  // Head is the beginning of the file at Path (ReadCsvFileHead), which the
  // table with RecordsInTable records would take.
  TImportPreview(const QString& Path, TCsvFileHead Head, int64_t RecordsInTable,
                 QWidget* Parent = nullptr);

  // The choices made, for ReadCsvFile: the user's, the detected ones left
  // to detect, and SkipBadRows or ReplaceCharacters as the button pressed.
  const TCsvImportOptions& Options() const { return FOptions; }
  // The head the preview shows, which the import's read must find again.
  const TCsvFileHead& Head() const { return FHead; }
  // What the dialog shows now: the head's read, or the whole file's check;
  // for a vCard file, ShownVcard.
  const TCsvImportResult& Shown() const { return FShown; }
  const TVcardImportResult& ShownVcard() const { return FShownVcard; }
  // Whether the file is a vCard file rather than CSV.
  bool IsVcard() const { return FVcard; }

  // Shows the whole file's check instead of the head's: its count of rows and
  // its problems, for the user to choose again.
  void ShowCheck(TCsvImportResult Check);
  void ShowCheck(TVcardImportResult Check);

 private:
  void BuildChoosers();
  void Refresh();
  void FillColumnChoosers();
  void ShowResult();
  template <typename TResult>
  void ShowRead(const TResult& Result);
  void Choose(bool SkipRows, bool NearestLetters);

  QString FPath;
  TCsvFileHead FHead;
  int64_t FRecordsInTable;
  TCsvImportOptions FOptions;  // what the user chose; the rest detected
  TCsvImportResult FShown;
  TVcardImportResult FShownVcard;
  bool FVcard = false;
  bool FWholeCheck = false;
  QFormLayout* FChoices = nullptr;
  QComboBox* FSeparator = nullptr;
  QComboBox* FEncoding = nullptr;
  QCheckBox* FHeader = nullptr;
  QComboBox* FLastName = nullptr;
  QComboBox* FFirstName = nullptr;
  QTableWidget* FRows = nullptr;
  QLabel* FCount = nullptr;
  QLabel* FFault = nullptr;
  QTableWidget* FProblems = nullptr;
  QPushButton* FCancel = nullptr;
  QPushButton* FSkip = nullptr;
  QPushButton* FNearest = nullptr;
  QPushButton* FImport = nullptr;
};
