// The file an output of the window goes to (File > Export…, Export as PDF…):
// the open table is refused first, by any path (OutputIsTable), and only then
// is a file already there replaced, when the user says so. The boxes carry
// the command's prefix in their names ("CsvExportFailed", "PdfReplace").
#pragma once

#include <QString>

class QWidget;
class TDataForm;

// True to go on writing Path. False, with the user told, when Path is the
// open table, or when a file is there and the user would not replace it.
bool AcceptOutputTarget(TDataForm& Form, const QString& Path, const QString& Title,
                        const QString& Prefix, QWidget* Owner);
// Whether Path names the open table, by any path; told in a box named
// Prefix + "ExportFailed" when it does.
bool RefuseTableTarget(TDataForm& Form, const QString& Path, const QString& Title,
                       const QString& Prefix, QWidget* Owner);
// Why an output over the table is refused, for the boxes and the command line.
QString TableTargetWords();
