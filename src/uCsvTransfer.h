// File > Export… and File > Import…: the data form's records out to a CSV file
// and a CSV file's names in as new records, for spreadsheets, mail merges and
// other address books. Both save a pending edit first and, once the work has
// lasted half a second, show its progress with a Cancel button: a cancelled
// export leaves no file under the chosen name, a cancelled import the table
// as it was. A refused file's message names the file, the line, the column
// and the reason, and nothing is written.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;
class TDataForm;

// What a command did, for the caller's status text and the tests.
struct TCsvOutcome {
  bool Done = false;    // the file was written, or every record appended
  int64_t Records = 0;  // records written or appended
  bool Cancelled = false;
};

// Asks for a file with the platform's dialog, then exports or imports over
// Owner. Nothing happens when the user closes the dialog.
TCsvOutcome ExportCsvCommand(TDataForm& Form, QWidget* Owner);
// What the status bar says after an export of Count records, in the
// locale's numbers.
QString ExportedWords(int64_t Count);
TCsvOutcome ImportCsvCommand(TDataForm& Form, QWidget* Owner);

// The same with the file chosen. Every message (a failure, a refused file,
// an import's count) is a modal box over Owner. The progress shows once the
// work has lasted ShowProgressAfterMs.
TCsvOutcome ExportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs = 500);
TCsvOutcome ImportCsvFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                          int ShowProgressAfterMs = 500);
