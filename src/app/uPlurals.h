// English plural forms for the program's own texts. A text with a count is
// written once, Qt's way, as tr("%Ln record(s) exported.", nullptr, n); Qt
// picks the form for n from a translation, and this one is the program's
// English: "(s)" becomes nothing for one and "s" for any other count.
#pragma once

class QCoreApplication;

// Installs the English plural forms in App, for as long as App lives.
void InstallEnglishPlurals(QCoreApplication& App);
