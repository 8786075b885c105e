// File > Export…, Export as vCard… and Import…: the data form's records out
// to a CSV or a vCard file, and a CSV or a vCard file's names in as new
// records, for spreadsheets, mail merges, phones and other address books. All save a pending edit
// first and, once the work has lasted half a second, show its progress with a Cancel button: a
// cancelled export leaves no file under the chosen name, a cancelled import the table as it was. An
// import first shows its preview (TImportPreview), then checks the whole file, then asks before
// importing names most of which the table already holds. A refused file's message names the file,
// the line, the column and the reason, and nothing is written.
#pragma once

#include <QString>
#include <cstdint>

#include "commands/uOutputScope.h"
#include "exchange/CsvImport.h"

class QWidget;
class TDataForm;

// What a command did, for the caller's status text and the tests.
struct TCsvOutcome {
  bool Done = false;    // the file was written, or every record appended
  int64_t Records = 0;  // records written or appended
  bool Cancelled = false;
  // What an export holds while a filter is on, for the status bar
  // (OutputScopeWords); empty otherwise.
  QString Holds{};
};

// Asks for a file with the platform's dialog (and, for an export while a
// filter is on, which records), then exports or imports over Owner. Nothing happens when the user
// closes the dialog. The export's dialog offers comma- and semicolon-separated files, the latter
// chosen first where the locale writes decimal commas, and adds ".csv" to a name without an
// extension.
TCsvOutcome ExportCsvCommand(TDataForm& Form, QWidget* Owner);
// What the status bar says after an export of Count records, in the
// locale's numbers.
QString ExportedWords(int64_t Count);
TCsvOutcome ImportCsvCommand(TDataForm& Form, QWidget* Owner);
// File > Export as vCard…: the same with one vCard 3.0 card per record
// (VcardExport.h), ".vcf" added to a name without an extension; Chosen, when
// given, receives the file's path.
TCsvOutcome ExportVcardCommand(TDataForm& Form, QWidget* Owner, QString* Chosen = nullptr);
// The status bar's words after it: "3 records exported to /home/ann/names.vcf".
QString ExportedToWords(int64_t Count, const QString& Path);

// The same with the file chosen. Every message (a failure, a refused file,
// an import's count) is a modal box over Owner. The progress shows once the
// work has lasted ShowProgressAfterMs.
// Scope says which records while a filter is on (uOutputScope.h).
TCsvOutcome ExportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs = 500, char Separator = ',',
                          TOutputScope Scope = TOutputScope::Shown);
TCsvOutcome ExportVcardFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                            int ShowProgressAfterMs = 500,
                            TOutputScope Scope = TOutputScope::Shown);
// Imports without a preview or a question, read as Options say: what a
// caller that has made every choice uses.
TCsvOutcome ImportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs = 500, const TCsvImportOptions& Options = {});
// The status bar's words after an export: "1 record exported.", "1,234
// records exported." with the locale's digits and grouping.
QString ExportedWords(int64_t Records);
// What File > Import… does with the file chosen: the preview, the whole
// file's check (the preview again when it finds problems), the question on
// names already in the table, and the import. A file that begins with
// BEGIN:VCARD, whatever its name, is read as vCard, with the same steps.
TCsvOutcome PreviewAndImportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                                    int ShowProgressAfterMs = 500);
