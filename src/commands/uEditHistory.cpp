// TEditHistory: the undo steps that take a delete or a saved edit back. Each
// step keeps the record's bytes and its slot, and the engine checks under the
// table's lock that the table still holds what the step expects, so that an
// undo never overwrites what another copy of the program changed since.
#include "commands/uEditHistory.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "commands/uFormCommands.h"
#include "commands/uKeptRecords.h"
#include "commands/uRecordDelete.h"
#include "form/uDataForm.h"
#include "os/LittleEndian.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* Record, int32_t Size) {
  return {Record, Record + Size};
}

bool SameFields(const TFieldCodec& Codec, const uint8_t* A, const uint8_t* B) {
  for (int32_t i = 0; Codec.ValidFieldNo(i); ++i)
    if (Codec.Get(i, A) != Codec.Get(i, B)) return false;
  return true;
}

}  // namespace

// A delete: undo puts the record back, with its ID, as the file held it when
// it was deleted, before the record that followed it then.
class TEditHistory::TDeleteCommand final : public QUndoCommand {
 public:
  TDeleteCommand(TDataForm& Form, TEditHistory& History, TTableEngine::TDeleted Deleted)
      : QUndoCommand(QStringLiteral("Delete Record")),
        FForm(Form),
        FHistory(History),
        FDeleted(std::move(Deleted)) {}
  void undo() override {
    if (FHistory.SkipStep()) return;
    const TTableError Error = FHistory.FCommands.RecordDelete().PutBackSlot(FDeleted);
    FHistory.StepDone(this, Error, QStringLiteral("The record could not be put back: "));
    FHistory.Tell(Error,
                  QStringLiteral("ID %1 put back").arg(FHistory.IdOf(FDeleted.Record.data())));
  }
  void redo() override {
    if (FHistory.SkipStep()) return;
    TTableEngine::TDeleted Again;
    // The record as the undo put it back: another copy's change since keeps it.
    const TTableError Error = FHistory.FCommands.RecordDelete().RemoveSlot(FDeleted.Slot, FDeleted.Record.data(),
                                                              Again, FDeleted.Record.data());
    if (Error == TTableError::None) FDeleted = std::move(Again);
    FHistory.StepDone(this, Error, QStringLiteral("The record could not be deleted again: "));
    FHistory.Tell(Error,
                  QStringLiteral("ID %1 deleted again").arg(FHistory.IdOf(FDeleted.Record.data())));
  }

 private:
  TDataForm& FForm;
  TEditHistory& FHistory;
  TTableEngine::TDeleted FDeleted;
};

// A saved edit: undo writes the fields as they were before it, redo as it
// left them, each only while the record still holds what the other left.
class TEditHistory::TEditCommand final : public QUndoCommand {
 public:
  TEditCommand(TDataForm& Form, TEditHistory& History, int32_t Slot, std::vector<uint8_t> Before,
               std::vector<uint8_t> After)
      : QUndoCommand(QStringLiteral("Edit Record")),
        FForm(Form),
        FHistory(History),
        FSlot(Slot),
        FBefore(std::move(Before)),
        FAfter(std::move(After)) {}
  void undo() override {
    if (FHistory.SkipStep()) return;
    // The slot follows the record when another copy's delete moved it.
    const TTableError Error =
        FHistory.FCommands.RecordDelete().RewriteSlot(FSlot, FAfter.data(), FBefore.data());
    FHistory.StepDone(this, Error, QStringLiteral("The edit could not be taken back: "));
    FHistory.Tell(Error,
                  QStringLiteral("Edit of ID %1 taken back").arg(FHistory.IdOf(FBefore.data())));
  }
  void redo() override {
    if (FHistory.SkipStep()) return;
    const TTableError Error =
        FHistory.FCommands.RecordDelete().RewriteSlot(FSlot, FBefore.data(), FAfter.data());
    FHistory.StepDone(this, Error, QStringLiteral("The edit could not be made again: "));
    FHistory.Tell(Error,
                  QStringLiteral("Edit of ID %1 made again").arg(FHistory.IdOf(FAfter.data())));
  }

 private:
  TDataForm& FForm;
  TEditHistory& FHistory;
  int32_t FSlot;
  std::vector<uint8_t> FBefore;
  std::vector<uint8_t> FAfter;
};

namespace {

// "1 record", "120 records", "1,000,000 records", in the user's number format.
QString CountedRecords(int64_t Count, bool Capital) {
  const QString Noun = Capital ? QStringLiteral("Record") : QStringLiteral("record");
  return Count == 1 ? QStringLiteral("1 ") + Noun
                    : QLocale().toString(static_cast<qlonglong>(Count)) + u' ' + Noun + u's';
}

// "ID 12", "IDs 12 and 14", "IDs 12, 14, 15 and 4 more".
QString NamedIds(const std::vector<int32_t>& Ids) {
  constexpr size_t kNamed = 3;
  QStringList Named;
  for (size_t i = 0; i < Ids.size() && i < kNamed; ++i) Named << QString::number(Ids[i]);
  const QString Head = Ids.size() == 1 ? QStringLiteral("ID ") : QStringLiteral("IDs ");
  if (Ids.size() > kNamed)
    return Head + Named.join(QStringLiteral(", ")) +
           QStringLiteral(" and %1 more").arg(QLocale().toString(Ids.size() - kNamed));
  const QString Last = Named.takeLast();
  return Head + (Named.isEmpty() ? Last : Named.join(QStringLiteral(", ")) + " and " + Last);
}

}  // namespace

// A new record or an import: records the table gained, known by their IDs
// wherever they moved since. Undo takes them all off in one rewrite and keeps
// their bytes as they stood; redo puts those back with the same IDs. Undo
// takes only what is still as this copy saved it (FSaved): a record another
// copy changed since stays, and the user is told.
class TEditHistory::TAddedCommand final : public QUndoCommand {
 public:
  TAddedCommand(TDataForm& Form, TEditHistory& History, int32_t FirstId, int32_t Count, bool Import,
                TRecordPrints Saved)
      : QUndoCommand(Import ? QStringLiteral("Import of ") + CountedRecords(Count, true)
                            : QStringLiteral("New Record")),
        FForm(Form),
        FHistory(History),
        FFirstId(FirstId),
        FCount(Count),
        FImport(Import),
        FKept(Form.GetRecordSize()),
        FSaved(std::move(Saved)) {}
  void undo() override {
    if (FHistory.SkipStep()) return;
    std::vector<int32_t> Changed;
    const TTableError Error =
        FHistory.FCommands.RecordDelete().RemoveIds(FFirstId, FCount, FKept, FSaved, Changed);
    if (!Changed.empty() && (Error == TTableError::None || Error == TTableError::RecordChanged))
      return TellKept(Error, Changed);
    FHistory.StepDone(this, Error,
                      FImport ? QStringLiteral("The import could not be taken back: ")
                              : QStringLiteral("The new record could not be taken back: "));
    FHistory.Tell(
        Error,
        FImport
            ? QStringLiteral("Import of %1 taken back").arg(CountedRecords(FKept.Count(), false))
            : QStringLiteral("New record ID %1 taken back").arg(FFirstId));
  }
  void redo() override {
    if (FHistory.SkipStep()) return;
    const TTableError Error = FHistory.FCommands.RecordDelete().PutBackIds(FKept, !FImport);
    // What was put back is what the next undo expects to find.
    if (Error == TTableError::None) FSaved = PrintsOfKept();
    FHistory.StepDone(this, Error,
                      FImport ? QStringLiteral("The import could not be made again: ")
                              : QStringLiteral("The new record could not be put back: "));
    FHistory.Tell(Error,
                  FImport ? QStringLiteral("%1 put back").arg(CountedRecords(FKept.Count(), false))
                          : QStringLiteral("ID %1 put back").arg(FFirstId));
  }

 private:
  // Some records stayed, changed by another copy: the rest went (Error
  // None), or none did and the step has nothing left to take back.
  void TellKept(TTableError Error, const std::vector<int32_t>& Changed) {
    const QString Kept = Changed.size() == 1
                             ? QStringLiteral(" was changed in another window and kept")
                             : QStringLiteral(" were changed in another window and kept");
    if (!FImport) {
      emit FForm.Refused(QStringLiteral("New record %1").arg(Changed.front()) + Kept);
    } else {
      const int64_t Found = FKept.Count() + static_cast<int64_t>(Changed.size());
      emit FForm.Refused(QStringLiteral("%1 of %2 taken back; ")
                             .arg(QLocale().toString(static_cast<qlonglong>(FKept.Count())),
                                  CountedRecords(Found, false)) +
                         NamedIds(Changed) + Kept);
    }
    if (Error != TTableError::None) setObsolete(true);
  }
  TRecordPrints PrintsOfKept() {
    TRecordPrints Prints(FFirstId, FCount);
    const TFieldCodec& Codec = FForm.Engine().Codec();
    const int32_t Size = FForm.GetRecordSize();
    constexpr int32_t kPerRead = 4096;
    std::vector<uint8_t> Block(static_cast<size_t>(kPerRead) * static_cast<size_t>(Size));
    for (int64_t First = 0; First < FKept.Count(); First += kPerRead) {
      const auto N = static_cast<int32_t>(std::min<int64_t>(kPerRead, FKept.Count() - First));
      if (!FKept.Read(First, N, Block.data())) break;
      for (int32_t i = 0; i < N; ++i)
        Prints.Note(Codec, Block.data() + static_cast<size_t>(i) * static_cast<size_t>(Size));
    }
    return Prints;
  }

  TDataForm& FForm;
  TEditHistory& FHistory;
  int32_t FFirstId;
  int32_t FCount;
  bool FImport;
  TKeptRecords FKept;
  TRecordPrints FSaved;
};

TEditHistory::TEditHistory(TDataForm& Form, TFormCommands& Commands)
    : FForm(Form), FCommands(Commands), FUndo(new QUndoStack(&Form)) {}

TEditHistory::~TEditHistory() {
  FUndo->blockSignals(true);
}

void TEditHistory::UndoStep() {
  if (!FForm.FileOpen()) return;
  // Typing undone in the field leaves the record marked modified although
  // it shows as stored: the key then goes on to the last step at once.
  if (FForm.Modified() && !FForm.Inserting() && FForm.Engine().HoldsFileRecord()) {
    FForm.FillRecordFromView(false);
    if (SameFields(FForm.Engine().Codec(), FForm.Record(), FForm.Engine().OriginalRecord()))
      FForm.DiscardEdit();
  }
  if (FForm.Modified() || FForm.Inserting()) return FForm.RevertRecord();
  RunStep(true);
}

void TEditHistory::RedoStep() {
  if (!FForm.FileOpen()) return;
  // Saving the pending change first would end what could be redone.
  if (FForm.Modified() || FForm.Inserting()) return;
  RunStep(false);
}

// Runs the stack's undo (Back) or redo. A step that failed for a cause of the
// moment (a held lock, a full disk) is put back where it stood, unrun, so
// that the same key tries it again.
void TEditHistory::RunStep(bool Back) {
  FStepFailed = false;
  Back ? FUndo->undo() : FUndo->redo();
  if (!std::exchange(FStepFailed, false)) return;
  FSkipStep = true;
  Back ? FUndo->redo() : FUndo->undo();
}

bool TEditHistory::SkipStep() {
  return std::exchange(FSkipStep, false);
}

// A step another copy's change made impossible is dropped, so that the next
// Undo goes on to the one before; a step that merely failed stays.
void TEditHistory::StepDone(QUndoCommand* Step, TTableError Error, const QString& What) {
  if (Error == TTableError::None) return;
  FCommands.RecordDelete().Refuse(What, Error);
  if (Error == TTableError::RecordChanged || Error == TTableError::IdTaken ||
      Error == TTableError::PlaceGone)
    Step->setObsolete(true);
  else
    FStepFailed = true;
}

// Called by every save of an edit in place. An edit that changed no field is
// no step: Undo would seem to do nothing.
void TEditHistory::RecordEditSaved(int32_t Slot, const uint8_t* Before, const uint8_t* After) {
  if (SameFields(FForm.Engine().Codec(), Before, After)) return;
  const int32_t Size = FForm.GetRecordSize();
  FSkipStep = true;
  FUndo->push(new TEditCommand(FForm, *this, Slot, Bytes(Before, Size), Bytes(After, Size)));
}

void TEditHistory::RecordDeleted(TTableEngine::TDeleted Deleted) {
  // The push runs the step; the delete is done already.
  FSkipStep = true;
  const int32_t Id = IdOf(Deleted.Record.data());
  FUndo->push(new TDeleteCommand(FForm, *this, std::move(Deleted)));
  emit FForm.Told(QStringLiteral("ID %1 deleted").arg(Id));
}

void TEditHistory::RecordAdded(const uint8_t* Record) {
  FSkipStep = true;
  TRecordPrints Saved(IdOf(Record), 1);
  Saved.Note(FForm.Engine().Codec(), Record);
  FUndo->push(new TAddedCommand(FForm, *this, IdOf(Record), 1, false, std::move(Saved)));
}

void TEditHistory::RecordsImported(int32_t FirstId, int64_t Count, TRecordPrints Saved) {
  if (Count <= 0) return;
  FSkipStep = true;
  FUndo->push(new TAddedCommand(FForm, *this, FirstId, static_cast<int32_t>(Count), true,
                                std::move(Saved)));
}

void TEditHistory::Tell(TTableError Error, const QString& Message) {
  if (Error == TTableError::None) emit FForm.Told(Message);
}

int32_t TEditHistory::IdOf(const uint8_t* Record) const {
  const int32_t At = FForm.Engine().Codec().IdOffset();
  return At >= 0 ? LoadLittleInt32(Record + At) : 0;
}
