#include "app/uMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <utility>

#include "app/uHelpDialogs.h"
#include "app/uNameForm.h"
#include "app/uRecordStatus.h"
#include "app/uRecovery.h"
#include "app/uTypingUndo.h"
#include "commands/uCsvTransfer.h"
#include "commands/uEditHistory.h"
#include "commands/uFilterBar.h"
#include "commands/uFindBar.h"
#include "commands/uFormCommands.h"
#include "commands/uListOutput.h"
#include "commands/uRecordDelete.h"

TForm2* Form2 = nullptr;

namespace {

// A status message, and what the output holds while a filter is on.
QString WithScope(const QString& Message, const QString& Holds) {
  return Holds.isEmpty() ? Message : Message + QLatin1Char(' ') + Holds;
}

}  // namespace

namespace {

// A toolbar button whose key clicks it at once. A plain button's key shows it
// pressed for a moment first, and keys typed in that moment (the new record's
// name after Ctrl+N) would reach the record the cursor is leaving.
class TToolbarButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  bool event(QEvent* Event) override {
    if (Event->type() != QEvent::Shortcut) return QPushButton::event(Event);
    if (isEnabled()) click();
    return true;
  }
};

// The caption stays the button's name; what it does and its key go in the
// description and the tooltip, the key also in the shortcut that screen
// readers announce.
QPushButton* AddButton(QToolBar* Bar, const QString& Caption, const QString& Does,
                       const QKeySequence& Key) {
  auto* Button = new TToolbarButton(Caption, Bar);
  Button->setFixedSize(75, 22);
  Button->setFocusPolicy(Qt::TabFocus);
  Button->setShortcut(Key);
  Button->setAccessibleDescription(Does);
  Button->setToolTip(QStringLiteral("%1 (%2)").arg(Does, Key.toString(QKeySequence::NativeText)));
  Bar->addWidget(Button);
  return Button;
}

}  // namespace

TForm2::TForm2() {
  setWindowTitle(QStringLiteral("Form2"));
  QFont Font = font();
  Font.setPixelSize(11);
  setFont(Font);
  setGeometry(200, 108, 369, 334);

  MdiArea = new QMdiArea(this);
  setCentralWidget(MdiArea);

  // The title is what screen readers announce for a toolbar; the component
  // keeps its name.
  ToolBar1 = new QToolBar(QStringLiteral("Record commands"), this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  ToolBar1->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 2px 0px; }"));
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  bInsert = AddButton(ToolBar1, QStringLiteral("bInsert"),
                      QStringLiteral("Start a new, empty record at the end"), kNewRecordKey);
  Sheetview = AddButton(ToolBar1, QStringLiteral("Sheetview"),
                        QStringLiteral("Show the records as a list"), kSheetviewKey);
  ToolButton1 = ToolBar1->addSeparator();
  bNext = AddButton(ToolBar1, QStringLiteral("Next"), QStringLiteral("Go to the next record"),
                    kNextKey);
  bPrev = AddButton(ToolBar1, QStringLiteral("Prev"), QStringLiteral("Go to the previous record"),
                    kPrevKey);

  // F6 moves between the toolbar and the name form, both ways.
  for (const QKeySequence& Key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)})
    connect(new QShortcut(Key, this), &QShortcut::activated, this, &TForm2::SwitchPane);

  connect(bInsert, &QPushButton::clicked, this, &TForm2::bInsert1Click);
  connect(Sheetview, &QPushButton::clicked, this, &TForm2::cClick);
  connect(bNext, &QPushButton::clicked, this, &TForm2::bNextClick);
  connect(bPrev, &QPushButton::clicked, this, &TForm2::bPrevClick);

  BuildMenuBar();
  RecordStatus = new TRecordStatus(this);
  setStatusBar(RecordStatus);
}

void TForm2::BuildMenuBar() {
  // A menu item that shows a toolbar button's key: the button answers the
  // key, so the item's shortcut is bound to the menu alone, where it never
  // fires, and the two never compete for it.
  const auto AddShown = [this](QMenu* Menu, const QString& Text, const QKeySequence& Key,
                               auto Handler) {
    QAction* Item = Menu->addAction(Text, this, Handler);
    Item->setShortcut(Key);
    Item->setShortcutContext(Qt::WidgetShortcut);
    return Item;
  };
  // A box the command raises while it runs (a refused delete) is titled with
  // the command's name as its menu item shows it then.
  const auto Add = [this](QMenu* Menu, const QString& Text, const QList<QKeySequence>& Keys,
                          auto Handler) {
    QAction* Item = Menu->addAction(Text);
    connect(Item, &QAction::triggered, this, [this, Item, Handler] {
      const QString Outer = std::exchange(FCommandName, QString(Item->text()).remove(u'&'));
      Handler();
      FCommandName = Outer;
    });
    Item->setShortcuts(Keys);
    return Item;
  };

  FileMenu = menuBar()->addMenu(tr("&File"));
  Add(FileMenu, tr("&Export…"), {}, [this] {
    if (!Form1) return;
    const TCsvOutcome Outcome = ExportCsvCommand(*Form1, this);
    if (Outcome.Done)
      RecordStatus->showMessage(WithScope(ExportedWords(Outcome.Records), Outcome.Holds), 5000);
  });
  Add(FileMenu, tr("Export as v&Card…"), {}, [this] {
    if (!Form1) return;
    QString Path;
    const TCsvOutcome Outcome = ExportVcardCommand(*Form1, this, &Path);
    if (Outcome.Done)
      RecordStatus->showMessage(WithScope(ExportedToWords(Outcome.Records, Path), Outcome.Holds),
                                5000);
  });
  Add(FileMenu, tr("&Import…"), {}, [this] {
    if (Form1) ImportCsvCommand(*Form1, this);
  });
  FileMenu->addSeparator();
  Add(FileMenu, tr("Export as &PDF…"), {}, [this] {
    if (!Form1) return;
    const TListOutcome Outcome = ExportPdfCommand(*Form1, this);
    if (Outcome.Done)
      RecordStatus->showMessage(
          WithScope(tr("%1 pages exported.").arg(Outcome.Pages), Outcome.Holds), 5000);
  });
  Add(FileMenu, tr("Print Pre&view…"), {}, [this] {
    if (Form1) PrintPreviewCommand(*Form1, this);
  });
  Add(FileMenu, tr("P&rint…"), {kPrintKey}, [this] {
    if (!Form1) return;
    const TListOutcome Outcome = PrintCommand(*Form1, this);
    if (Outcome.Done)
      RecordStatus->showMessage(
          WithScope(tr("%1 pages printed.").arg(Outcome.Pages), Outcome.Holds), 5000);
  });
  FileMenu->addSeparator();
  Add(FileMenu, tr("E&xit"), {kExitKey}, [this] { close(); });

  EditMenu = menuBar()->addMenu(tr("&Edit"));
  FUndoItem = Add(EditMenu, tr("&Undo"), {kUndoKey}, [this] {
    if (Form1) RunOnRecord([] { TFormCommands::Of(*Form1).History().UndoStep(); });
  });
  FRedoItem = Add(EditMenu, tr("&Redo"), {kRedoKey}, [this] {
    if (Form1) RunOnRecord([] { TFormCommands::Of(*Form1).History().RedoStep(); });
  });
  // A text field's own undo comes first; the form's only once it has none.
  new TTypingUndoKeys(kUndoKey, kRedoKey, this);
  EditMenu->addSeparator();
  AddShown(EditMenu, tr("&New Record"), kNewRecordKey, [this] { bInsert1Click(); });
  Add(EditMenu, tr("&Delete Record"), {kDeleteRecordKey}, [this] {
    if (Form1) RunOnRecord([] { TFormCommands::Of(*Form1).RecordDelete().DeleteRecord(); });
  });
  // The find bar is made before the menus that open it.
  FindBar = new TFindBar(this);
  addToolBar(Qt::BottomToolBarArea, FindBar);
  EditMenu->addSeparator();
  Add(EditMenu, tr("&Find…"), {kFindKey}, [this] { FindBar->Open(); });
  Add(EditMenu, tr("Find Ne&xt"), {kFindNextKey}, [this] { FindBar->FindNext(); });
  Add(EditMenu, tr("Find Pre&vious"), {kFindPreviousKey}, [this] { FindBar->FindPrevious(); });
  FilterBar = new TFilterBar(this);
  addToolBar(Qt::BottomToolBarArea, FilterBar);
  Add(EditMenu, tr("Fi&lter…"), {kFilterKey}, [this] { FilterBar->Toggle(); });

  ViewMenu = menuBar()->addMenu(tr("&View"));
  FViewPlace = ViewMenu->addSeparator();
  AddShown(ViewMenu, tr("&Next Record"), kNextKey, [this] { bNextClick(); });
  AddShown(ViewMenu, tr("&Previous Record"), kPrevKey, [this] { bPrevClick(); });
  // The menu shows the key that works wherever the focus is; the edit box
  // keeps Ctrl+Home and Ctrl+End for its text cursor.
  Add(ViewMenu, tr("F&irst Record"), {kFirstAltKey, kFirstKey}, [this] {
    if (Form1) RunOnRecord([] { Form1->First(); });
  });
  Add(ViewMenu, tr("&Last Record"), {kLastAltKey, kLastKey}, [this] {
    if (Form1) RunOnRecord([] { Form1->Last(); });
  });
  FSortPlace = ViewMenu->addSeparator();

  HelpMenu = menuBar()->addMenu(tr("&Help"));
  Add(HelpMenu, tr("&Keyboard Shortcuts"), {kKeysHelpKey}, [this] { ShowKeys(); });
  Add(HelpMenu, tr("&About nameform"), {}, [this] { ShowAbout(this); });
}

void TForm2::FollowNameForm() {
  if (FFollowing || !Form1) return;
  FFollowing = true;
  // The name form's own actions, shared, so that a key and a menu item are
  // one command: the view commands' keys and greying stay the window menu's.
  if (QAction* Item = Form1->MenuCommand(cmViewAsForm)) ViewMenu->insertAction(FViewPlace, Item);
  if (QAction* Item = Form1->MenuCommand(cmViewAsList)) ViewMenu->insertAction(FViewPlace, Item);
  if (TDataGrid* Grid = Form1->Grid())
    ViewMenu->addActions({Grid->SortByColumnCommand(), Grid->FileOrderCommand()});
  else
    FSortPlace->setVisible(false);
  RecordStatus->Follow(Form1);
  FindBar->Follow(Form1);
  FilterBar->Follow(Form1);
  FollowUndoStack();
}

// Undo and Redo are greyed with nothing to take back or make again, and say
// what they would do; a refused step is told in a message, so that the user
// does not press again and take back an older step unawares.
void TForm2::FollowUndoStack() {
  QUndoStack* Stack = TFormCommands::Of(*Form1).History().UndoStack();
  // Undo also gives up a record's unsaved changes, so it has something to
  // do while one is pending.
  const auto Update = [this, Stack] {
    const bool Pending = Form1 && (Form1->Modified() || Form1->Inserting());
    FUndoItem->setText(Stack->canUndo() ? tr("&Undo %1").arg(Stack->undoText()) : tr("&Undo"));
    FRedoItem->setText(Stack->canRedo() ? tr("&Redo %1").arg(Stack->redoText()) : tr("&Redo"));
    FUndoItem->setEnabled(Stack->canUndo() || Pending);
    // A pending change would be saved first, and its save ends what could
    // be redone: Redo waits until the change is saved or given up.
    FRedoItem->setEnabled(Stack->canRedo() && !Pending);
  };
  connect(Stack, &QUndoStack::indexChanged, this, Update);
  connect(Stack, &QUndoStack::cleanChanged, this, Update);
  connect(Form1, &TDataForm::StateChanged, this, Update);
  Update();
  connect(Form1, &TDataForm::Told, this,
          [this](const QString& Message) { RecordStatus->showMessage(Message, 5000); });
  connect(Form1, &TDataForm::Refused, this, [this](const QString& Message) {
    // A close asks about the edit itself, naming why its save failed.
    if (FSettlingEdit) return;
    auto* Box =
        new QMessageBox(QMessageBox::Warning, FCommandName.isEmpty() ? windowTitle() : FCommandName,
                        Message, QMessageBox::Ok, this);
    Box->setObjectName(QStringLiteral("Refused"));
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->setWindowModality(Qt::WindowModal);
    Box->open();
  });
}

void TForm2::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  FollowNameForm();
}

// The list stays open beside the window, so that the keys can be tried while
// it shows; asked for again, the open one comes to the front.
void TForm2::ShowKeys() {
  if (!FKeys) {
    FKeys = new TKeysDialog(this);
    FKeys->setAttribute(Qt::WA_DeleteOnClose);
  }
  FKeys->show();
  FKeys->raise();
  FKeys->activateWindow();
}

void TForm2::bInsert1Click() {
  RunOnRecord([] { Form1->Append(); });
}

void TForm2::cClick() {
  Form1->SetView(vmList);
}

void TForm2::bNextClick() {
  RunOnRecord([] { Form1->Next(); });
}

void TForm2::bPrevClick() {
  RunOnRecord([] { Form1->Prior(); });
}

// A record command started in the find or filter bar acts on a record: the
// focus goes to it, in the view shown, so that what is typed next lands in
// the record (the new one after Ctrl+N), not in the bar's text.
void TForm2::RunOnRecord(const std::function<void()>& Command) {
  QWidget* Focused = QApplication::focusWidget();
  const bool FromBar =
      Focused && (FindBar->isAncestorOf(Focused) || FilterBar->isAncestorOf(Focused));
  Command();
  if (FromBar && Form1) Form1->FocusView();
}

void TForm2::SwitchPane() {
  if (ToolBar1->isAncestorOf(QApplication::focusWidget())) {
    if (Form1) Form1->FocusView();
    return;
  }
  bInsert->setFocus(Qt::ShortcutFocusReason);
}

void TForm2::closeEvent(QCloseEvent* Event) {
  // Ending from outside has settled the edit already (see EndRequested).
  if (FEnding) {
    Event->accept();
    return;
  }
  if (Form1 && Form1->Modified() && !SettleEdit() &&
      AskAboutUnsavedEdit() == TUnsavedAnswer::Cancelled && !FEnding) {
    Event->ignore();
    return;
  }
  Event->accept();
}

namespace {

// "record 1 (Baker, Bob)" or "the new record (Baker, Bob)": the number the
// user knows the record by, and what it holds, the number left out.
QString RecordWords(const TPendingRecord& Record) {
  QStringList Values;
  for (int i = 0; i < static_cast<int>(Record.Fields.size()); ++i)
    if (i != Record.IdField) Values << Record.Fields[static_cast<size_t>(i)].second;
  const QString Which =
      Record.Id ? QStringLiteral("record %1").arg(*Record.Id) : QStringLiteral("the new record");
  return QStringLiteral("%1 (%2)").arg(Which, Values.join(QStringLiteral(", ")));
}

}  // namespace

TForm2::TUnsavedAnswer TForm2::AskAboutUnsavedEdit() {
  // A close asked for while the question is open (the window manager's close
  // button again) waits for the answer instead of asking a second time.
  if (FQuestion) return TUnsavedAnswer::Cancelled;
  for (;;) {
    QMessageBox Question(QMessageBox::Warning, QStringLiteral("Save Error"),
                         QStringLiteral("The change to %1 could not be saved.")
                             .arg(RecordWords(PendingRecordOf(*Form1))),
                         QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel, this);
    Question.setInformativeText(Form1->SaveErrorReason());
    Question.button(QMessageBox::Discard)->setText(QStringLiteral("&Discard the Change"));
    Question.setDefaultButton(QMessageBox::Retry);
    Question.setEscapeButton(QMessageBox::Cancel);
    FQuestion = &Question;
    const int Choice = Question.exec();
    FQuestion = nullptr;
    if (FEnding) return TUnsavedAnswer::Cancelled;
    if (Choice == QMessageBox::Retry) {
      if (!Form1->Modified() || SettleEdit()) return TUnsavedAnswer::Saved;
      continue;
    }
    if (Choice == QMessageBox::Discard) {
      Form1->DiscardEdit();
      return TUnsavedAnswer::Discarded;
    }
    return TUnsavedAnswer::Cancelled;
  }
}

bool TForm2::SettleEdit() {
  const bool Outer = std::exchange(FSettlingEdit, true);
  // A new record's save may first wait for the IDs a large table's read
  // ahead is still learning. The window says at once that it is saving, in
  // words too: a pointer over the window's frame (its close button) shows
  // no busy cursor of ours.
  const bool New = Form1->Inserting() || !Form1->Engine().HoldsFileRecord();
  if (New) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    RecordStatus->showMessage(tr("Saving the new record…"));
    RecordStatus->repaint();
  }
  const bool Saved = Form1->Post();
  if (New) {
    RecordStatus->clearMessage();
    QApplication::restoreOverrideCursor();
  }
  FSettlingEdit = Outer;
  return Saved;
}

void TForm2::EndRequested() {
  if (Form1 && Form1->Modified() && !SettleEdit()) {
    if (!FEndRefused) {
      FEndRefused = true;
      return;
    }
    // The edit is kept before the program ends, while its fields are there:
    // with nowhere to keep it, ending would lose it without a trace.
    FEditKeptIn = WriteRecoveryFile(PendingRecordOf(*Form1));
    if (FEditKeptIn.isEmpty()) {
      auto* Notice = new QMessageBox(
          QMessageBox::Warning, QStringLiteral("Edit Not Saved"),
          QStringLiteral("nameform was asked to end, but the record being edited can neither be "
                         "saved nor kept in a recovery file (tried: %1). nameform stays open: "
                         "save the record, or copy what you typed, then close it.")
              .arg(RecoveryFolders().join(QStringLiteral(", "))),
          QMessageBox::Ok, this);
      Notice->setObjectName(QStringLiteral("EditNotKept"));
      Notice->setAttribute(Qt::WA_DeleteOnClose);
      Notice->setWindowModality(Qt::NonModal);
      Notice->show();
      return;
    }
    FEditLost = true;
  }
  FEnding = true;
  // An open question has its own event loop, which the close must end too.
  if (FQuestion) FQuestion->reject();
  close();
}
