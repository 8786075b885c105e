// Which records an output holds while a filter is on (File > Export…, Export
// as PDF…, Print…): the user is asked, as a backup made from the menu must
// not hold only the records a filter happens to show, and the output and the
// status bar then say what it holds ("Filter: ma · sorted by LastName · 54 of
// 209 records").
#pragma once

#include <QString>

class QWidget;
class TDataForm;

enum class TOutputScope { Cancelled, All, Shown };

// Without a filter: All, nothing asked. With one, a box named Prefix +
// "Scope" offers "All 209 records" (the default) and "The 54 records the
// filter shows"; Cancelled when the user closes it.
TOutputScope AskOutputScope(TDataForm& Form, const QString& Title, const QString& Prefix,
                            QWidget* Owner);
// What an output of Scope holds, for a page's head and the status bar:
// "Filter: ma · sorted by LastName · 54 of 209 records", "All 209 records ·
// file order"; empty without a filter, where the output holds what the form
// shows, every record.
QString OutputScopeWords(TDataForm& Form, TOutputScope Scope);
