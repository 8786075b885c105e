// A second (or third) copy of the program for the tests that share one table
// between processes: it opens the name form headless in the given folder and
// saves records the way a user does, printing each save that went through.
//
//   nameform_writer FOLDER TAG APPENDS [--edit-every N] [--sorted] [--list] [--times]
//   nameform_writer FOLDER TAG --program TEXT
//   nameform_writer FOLDER TAG ROUNDS --delete-undo [--times]
//   nameform_writer FOLDER TAG --do edit ID TEXT | --do delete ID
//   nameform_writer FOLDER TAG --do import COUNT [--stall] | --do export PATH
//
// APPENDS 0 means no end: the writer appends until it is killed. With
// --program it runs the program itself (main window, name form, the ways to
// end it) on the table, moves to the second record, types TEXT as its
// LastName and waits for whatever ends the program; its exit status is the
// program's. NAMEFORM_LOCK_WAIT_MS shortens the wait for a lock held elsewhere.
// Output lines, each written whole with one write() after the save returned
// (with --times each starts with the monotonic clock's nanoseconds and a
// space, and a new record's save is announced as well, so that a test can
// tell which saves another program's change of the file could have met):
//   ready                      the form is open
//   saving TEXT                (--times) a new record is about to be saved
//   saved ID TEXT              a new record reached the disk with this ID (also
//                              an edit whose record was gone, saved as new)
//   editing ID TEXT            an edit of an existing record is about to be saved
//   edited ID TEXT             an existing record was saved with this LastName
//   failed TEXT                a save reported failure; it stays pending and is
//                              tried again before anything else
//   misplaced ID SLOT          after a save the cursor was not on that record
//   caption TEXT               (--program) the name form's caption changed
//   message TEXT               (--program) a message box shown at start-up,
//                              its lines joined by spaces
//   deleting ID                (--delete-undo) the record is about to be deleted
//   deleted ID                 it was, and its undo is about to run
//   restored ID                its undo put it back
//   lost ID                    its undo was refused for good (said why before)
//   refused TEXT               a delete or an undo was refused, with the reason
//   done                       (--do) the change was made
//   importing                  (--do import --stall) the import's first records are
//                              written and it waits, unfinished and holding the
//                              lock, until it is killed
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "app/uMainForm.h"
#include "app/uNameForm.h"
#include "app/uStartUp.h"
#include "commands/uCsvTransfer.h"
#include "commands/uEditHistory.h"
#include "commands/uFormCommands.h"
#include "commands/uRecordDelete.h"
#include "os/ExePath.h"
#include "os/TTableFile.h"
#include "widgets/TSignalWatcher.h"

namespace {

bool GTimes = false;

void Say(const std::string& Line) {
  std::string Whole = Line + "\n";
  if (GTimes) {
    timespec Now{};
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    Whole = std::to_string(int64_t{Now.tv_sec} * 1000000000 + Now.tv_nsec) + " " + Whole;
  }
  // One write per line: a kill can cut the output only between lines.
  if (::write(STDOUT_FILENO, Whole.data(), Whole.size()) < 0) std::_Exit(3);
}

int32_t ShownId(const TDataForm& Form) {
  int32_t Id;
  std::memcpy(&Id, Form.Record(), sizeof Id);
  return Id;
}

// Types Text as LastName where the form shows it: the edit box, or the
// current row's cell in the list view.
void Type(TForm1& Form, const QString& Text) {
  TDataGrid* Grid = Form.Grid();
  if (!Grid || !Grid->isVisible()) return Form.Edit1->setText(Text);
  const int Col = Form.FieldColumn(1) - 1;
  const int Row = Form.Current() - Form.TopRec() + 1;
  Grid->SetCell(Col, Row, Text);
  Form.GridSetEditText(Grid, Col, Row, Text);
}

// Shows the record at the cursor again, from the file, and reports when it is
// not the one with Id: the cursor must stand on the record just saved. Only
// the ID tells: the other copy may already have edited the record's name.
void CheckCursorOn(TForm1& Form, int32_t Id) {
  Form.GoToRecord(Form.Current());
  if (ShownId(Form) != Id)
    Say("misplaced " + std::to_string(Id) + " " + std::to_string(Form.RecordSlot(Form.Current())));
}

// A save the form holds: a new record, or an edit of the record with Id.
struct TPendingSave {
  bool Edit;
  int32_t Id;
  std::string Text;
};

// Saves what the form holds and says what happened. An edit is announced
// first, so that a kill between the save and its report still accounts for
// what the record may hold.
bool SaveAndReport(TForm1& Form, const TPendingSave& Save) {
  if (Save.Edit) Say("editing " + std::to_string(Save.Id) + " " + Save.Text);
  if (!Save.Edit && GTimes) Say("saving " + Save.Text);
  if (!Form.Post()) {
    Say("failed " + Save.Text);
    return false;
  }
  // An edit whose record another program took away went in as a new record,
  // with an ID of its own: it is reported as that.
  if (Save.Edit && ShownId(Form) == Save.Id) {
    Say("edited " + std::to_string(Save.Id) + " " + Save.Text);
  } else {
    const int32_t Id = ShownId(Form);
    Say("saved " + std::to_string(Id) + " " + Save.Text);
    CheckCursorOn(Form, Id);
  }
  return true;
}

// The program as a user runs it, with TEXT typed into the second record.
int RunAsProgram(QApplication& App, const QString& Text, const TEngineOptions& Options) {
  return RunProgram(
      App,
      [&] {
        QObject::connect(Form1, &QWidget::windowTitleChanged,
                         [](const QString& Caption) { Say("caption " + Caption.toStdString()); });
        QCoreApplication::processEvents();  // the form's first read
        Form1->Next();
        Type(*Form1, Text);
        Say("ready");
        // After whatever start-up has posted for the event loop.
        QTimer::singleShot(0, Form2, [] {
          for (const QMessageBox* Box : Form2->findChildren<QMessageBox*>())
            if (Box->isVisible()) Say("message " + Box->text().replace(u'\n', u' ').toStdString());
        });
      },
      Options);
}

// Answers the question about an edit whose record another copy deleted as a
// user who keeps what they typed: save it as a new record.
void AnswerDeletedRecordQuestions(QObject* Owner) {
  auto* Poll = new QTimer(Owner);
  QObject::connect(Poll, &QTimer::timeout, [] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box || Box->objectName() != QStringLiteral("RecordDeletedElsewhere")) return;
    for (QAbstractButton* Button : Box->buttons())
      if (Box->buttonRole(Button) == QMessageBox::AcceptRole) return Button->click();
  });
  Poll->start(5);
}

bool GoToId(TForm1& Form, int32_t Id) {
  for (int32_t Position = 0; Position < Form.GetRecordCount(); ++Position) {
    Form.GoToRecord(Position);
    if (ShownId(Form) == Id) return true;
  }
  return false;
}

// Imports Count records named "Imported N" through the form's engine, as
// File > Import... does. With Stall it stops once the first block of records
// is written, its journal entry standing, as a copy killed in the middle of
// a large import leaves the table.
int ImportOnce(TForm1& Form, int64_t Count, bool Stall) {
  const TFieldCodec& Codec = Form.Engine().Codec();
  const auto Source = [&](int64_t First, int32_t InChunk, int32_t FirstId, uint8_t* Out) {
    if (Stall && First > 0) {
      Say("importing");
      for (;;) ::pause();
    }
    const int32_t Size = Codec.RecordSize();
    std::fill(Out, Out + static_cast<size_t>(InChunk) * static_cast<size_t>(Size), 0);
    for (int32_t i = 0; i < InChunk; ++i) {
      uint8_t* Record = Out + static_cast<size_t>(i) * static_cast<size_t>(Size);
      Codec.StampCounter(Record, FirstId + i);
      const std::string Name = "Imported " + std::to_string(First + i);
      Codec.Set(1, Record, Name.data(), static_cast<int32_t>(Name.size()));
    }
  };
  int32_t FirstSlot = -1;
  bool Cancelled = false;
  bool Switched = false;
  const TTableError Error =
      Form.Engine().AppendRecords(Count, Source, nullptr, FirstSlot, Cancelled, Switched);
  if (Error != TTableError::None) {
    Say(std::string("refused ") + TableErrorReason(Error));
    return 1;
  }
  Say("done");
  return 0;
}

// One change to the record whose ID Argument gives, as another window's user
// makes it; or an import of Argument records, or an export to the path
// Argument.
int DoOnce(TForm1& Form, const std::string& What, const char* Argument, const std::string& Text) {
  const auto Id = static_cast<int32_t>(std::atoi(Argument));
  if (What == "import") return ImportOnce(Form, Id, Text == "--stall");
  if (What == "export") {
    // File > Export... with the file chosen; the argument is the path.
    const TCsvOutcome Outcome =
        ExportCsvFile(Form, QString::fromLocal8Bit(Argument), nullptr, 60000);
    Say(Outcome.Done ? "done" : "failed export");
    return Outcome.Done ? 0 : 1;
  }
  if (!GoToId(Form, Id)) {
    Say("missing " + std::to_string(Id));
    return 1;
  }
  if (What == "edit") {
    Type(Form, QString::fromStdString(Text));
    if (!Form.Post()) {
      Say("failed " + Text);
      return 1;
    }
  } else if (What == "delete") {
    bool Refused = false;
    QObject::connect(&Form, &TDataForm::Refused, [&](const QString& Why) {
      Say("refused " + Why.toStdString());
      Refused = true;
    });
    TFormCommands::Of(Form).RecordDelete().DeleteRecord();
    if (Refused) return 1;
  }
  Say("done");
  return 0;
}

// Deletes a record and takes the delete back, Rounds times (0: no end). A
// step that found the lock held stays to be tried again, as a user would
// press the key again.
void DeleteAndUndo(TForm1& Form, long Rounds) {
  std::mt19937 Random(static_cast<unsigned>(::getpid()));
  QObject::connect(&Form, &TDataForm::Refused,
                   [](const QString& Why) { Say("refused " + Why.toStdString()); });
  for (long i = 0; Rounds == 0 || i < Rounds; ++i) {
    const int32_t Count = Form.GetRecordCount();
    if (Count == 0) {
      QThread::msleep(20);
      continue;
    }
    Form.GoToRecord(static_cast<int32_t>(Random() % static_cast<unsigned>(Count)));
    const int32_t Id = ShownId(Form);
    Say("deleting " + std::to_string(Id));
    const int Before = TFormCommands::Of(Form).History().UndoStack()->count();
    TFormCommands::Of(Form).RecordDelete().DeleteRecord();
    if (TFormCommands::Of(Form).History().UndoStack()->count() == Before)
      continue;  // refused: said so
    Say("deleted " + std::to_string(Id));
    for (int Try = 0; Try < 500 && TFormCommands::Of(Form).History().UndoStack()->canUndo();
         ++Try) {
      TFormCommands::Of(Form).History().UndoStep();
      if (TFormCommands::Of(Form).History().UndoStack()->canUndo()) QThread::msleep(10);
    }
    // A step another copy's change made impossible is dropped from the stack.
    const bool Back = !TFormCommands::Of(Form).History().UndoStack()->canUndo() &&
                      TFormCommands::Of(Form).History().UndoStack()->count() > 0;
    Say((Back ? "restored " : "lost ") + std::to_string(Id));
    TFormCommands::Of(Form).History().UndoStack()->clear();
    QThread::msleep(Random() % 20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FOLDER TAG APPENDS [--edit-every N] [--sorted] [--list]\n",
                 argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TEngineOptions Options;
  if (const char* Wait = std::getenv("NAMEFORM_LOCK_WAIT_MS"))
    Options.LockWait = std::chrono::milliseconds(std::atoi(Wait));
  const bool Program = std::string(argv[3]) == "--program";
  const bool Once = std::string(argv[3]) == "--do";
  if (Once && argc < 6) {
    std::fprintf(stderr,
                 "usage: %s FOLDER TAG --do edit ID TEXT | --do delete ID | --do import COUNT "
                 "[--stall] | --do export PATH\n",
                 argv[0]);
    return 2;
  }
  if (Program && argc < 5) {
    std::fprintf(stderr, "usage: %s FOLDER TAG --program TEXT\n", argv[0]);
    return 2;
  }
  if (Program) TSignalWatcher::BlockEndSignals();
  const std::string Folder = argv[1];
  const std::string Tag = argv[2];
  const long Appends = std::atol(argv[3]);
  int EditEvery = 0;
  bool Sorted = false;
  bool List = false;
  bool Deleting = false;
  for (int i = 4; i < argc; ++i) {
    const std::string Arg = argv[i];
    if (Arg == "--edit-every" && i + 1 < argc) EditEvery = std::atoi(argv[++i]);
    if (Arg == "--sorted") Sorted = true;
    if (Arg == "--list") List = true;
    if (Arg == "--times") GTimes = true;
    if (Arg == "--delete-undo") Deleting = true;
  }

  QApplication App(argc, argv);
  SetExePathForTesting(Folder + "/nameform_writer");
  if (Program) return RunAsProgram(App, QString::fromStdString(argv[4]), Options);
  TForm1* Form = TDataForm::CreateOn<TForm1>(Options, nullptr);
  Form1 = Form;
  QCoreApplication::processEvents();
  if (!Form->FileOpen()) {
    Say("error " + Form->Caption().toStdString());
    return 1;
  }
  if (List) {
    Form->show();
    Form->SetView(vmList);
    QCoreApplication::processEvents();
  }
  AnswerDeletedRecordQuestions(Form);
  if (Once) {
    const int Code = DoOnce(*Form, argv[4], argv[5], argc > 6 ? std::string(argv[6]) : "");
    Form->Destroy(true);
    return Code;
  }
  if (Sorted) Form->SetSortField(1);
  Say("ready");
  if (Deleting) {
    DeleteAndUndo(*Form, Appends);
    Form->Destroy(true);
    return 0;
  }

  std::mt19937 Random(static_cast<unsigned>(::getpid()));
  // A save that failed stays pending in the form, and the form saves it
  // before it starts anything else: it is tried again first, and reported as
  // what it is, so that a new record is never typed over an unsaved edit.
  std::optional<TPendingSave> Pending;
  for (long i = 0; Appends == 0 || i < Appends; ++i) {
    if (Pending) {
      if (!SaveAndReport(*Form, *Pending)) continue;
      Pending.reset();
    }
    const std::string Text = Tag + "-" + std::to_string(i);
    Form->Append();
    Type(*Form, QString::fromStdString(Text));
    if (!SaveAndReport(*Form, {false, 0, Text})) {
      Pending = TPendingSave{false, 0, Text};
      continue;
    }

    // An existing record, maybe the other copy's: the last save wins. The
    // table may have been cut to nothing by another program meanwhile.
    const int32_t Count = Form->GetRecordCount();
    if (EditEvery > 0 && i % EditEvery == EditEvery - 1 && Count > 0) {
      Form->GoToRecord(static_cast<int32_t>(Random() % static_cast<unsigned>(Count)));
      const std::string Edit = Tag + "-e" + std::to_string(i);
      Type(*Form, QString::fromStdString(Edit));
      const TPendingSave Save{true, ShownId(*Form), Edit};
      if (!SaveAndReport(*Form, Save)) Pending = Save;
    }
    // Now and then a new order, as a user sorting the list between entries.
    if (Sorted && i % 25 == 24) Form->SetSortField(static_cast<int32_t>(i / 25 % 4) - 1);
  }
  Form->Destroy(true);
  return 0;
}
