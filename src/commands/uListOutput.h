// File > Export as PDF…, File > Print Preview… and File > Print…: the name
// form's records as a list (see TListPrinter) in the order the form shows
// them, to a PDF file or to a printer. Each saves a pending edit first; long
// work shows its progress with a Cancel button once it has lasted half a
// second. The PDF appears under its name whole or not at all: a failed or
// cancelled export leaves no file there (the one that was stays) and no
// temporary file beside it. A cancelled print sends no further pages.
#pragma once

#include <QString>
#include <cstdint>

#include "commands/uOutputScope.h"

class QPrinter;
class QWidget;
class TDataForm;

// What a command did, for the caller's status text and the tests.
struct TListOutcome {
  bool Done = false;  // every page was written or printed
  int64_t Pages = 0;  // pages written or printed
  bool Cancelled = false;
  // What the list holds, as its pages' head says, for the status bar; empty
  // without a filter (OutputScopeWords).
  QString Holds{};
};

// Asks for a file with the platform's dialog, refuses the open table, asks
// before replacing a file and, while a filter is on, which records, then
// writes the PDF. Nothing happens when the
// user closes the dialog.
TListOutcome ExportPdfCommand(TDataForm& Form, QWidget* Owner);
// The same with the file chosen; a failure is told in a modal box over Owner.
// The open table itself, by any path, is refused and left as it is.
// Scope says which records while a filter is on (uOutputScope.h).
TListOutcome ExportPdfFile(TDataForm& Form, const QString& Path, QWidget* Owner,
                           int ShowProgressAfterMs = 500, TOutputScope Scope = TOutputScope::Shown);

// While a filter is on, which records; then the system's print dialog, then
// the pages it asks for.
TListOutcome PrintCommand(TDataForm& Form, QWidget* Owner);
// The print preview (see TPrintPreview), from which the list can be printed.
void PrintPreviewCommand(TDataForm& Form, QWidget* Owner);
// Prints the pages Printer's range asks for (all by default) on Printer.
TListOutcome PrintList(TDataForm& Form, QPrinter& Printer, QWidget* Owner,
                       int ShowProgressAfterMs = 500, TOutputScope Scope = TOutputScope::Shown);
