// Recovery files: when the program must end while an edit cannot be saved (a
// signal after the save kept failing, a lost display), the pending record's
// fields go into a small UTF-8 text file in the user's state folder, so that
// nothing typed is gone without a trace. The next start names the files it
// finds there. Nothing here reads a file back into a table: the user decides.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// An edit that could not be saved: the table it belongs to, the record's ID
// when it was read from the table (a new record has none yet), and each
// field's name and value as the view shows them.
struct TPendingRecord {
  QString Table;
  std::optional<int32_t> Id;
  std::vector<std::pair<QString, QString>> Fields;
  int IdField = -1;  // the field among Fields that holds the ID, or -1
};

class TDataForm;

// The pending edit as Form's shown view holds it: the table's path, the ID of
// a record read from the table, and every field's value; a new record's
// counter fields are left out, as it has no number yet. Meant for an edit
// that cannot be saved and is about to be given up.
TPendingRecord PendingRecordOf(TDataForm& Form);

// ${XDG_STATE_HOME:-~/.local/state}/nameform, without a trailing slash. A
// relative XDG_STATE_HOME is ignored, as the XDG rules ask.
QString RecoveryFolder();

// The file's text: a line that says what it is, the table, the ID (or that the
// record is new), then one "Name: value" line per field. Line breaks and
// backslashes inside a value are written as \n, \r and \\, so that every
// field stays on its own line.
QString RecoveryText(const TPendingRecord& Record);

// The folders a recovery file may go to, in the order they are tried: the
// state folder (RecoveryFolder), then nameform in the runtime folder
// ($XDG_RUNTIME_DIR), then nameform-UID in the temporary folder.
QStringList RecoveryFolders();

// Writes Record into a new file in the first of RecoveryFolders that takes it
// (made if missing, readable by the user only) and gives the file's path, or
// an empty string when none could hold it whole. The file is created anew
// (O_EXCL) and never through a symbolic link (O_NOFOLLOW): a link planted at
// its name is not followed out of the folder.
QString WriteRecoveryFile(const TPendingRecord& Record);

// The recovery files in RecoveryFolders, oldest first.
QStringList RecoveryFiles();
