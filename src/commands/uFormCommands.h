// TFormCommands: the commands that work on one data form and keep what they
// need between uses: its search (TRecordFinder), its deletes (TRecordDelete)
// and the steps that can be taken back (TEditHistory). They take the form
// from outside and hear of its saves through its signals; the form knows
// nothing of them. One set a form, made with the first call of Of for it and
// gone with the form.
#pragma once

#include <QObject>
#include <memory>

class TDataForm;
class TEditHistory;
class TRecordDelete;
class TRecordFinder;

class TFormCommands final : public QObject {
  Q_OBJECT

 public:
  // Form's commands, made on the first call. The history records the saves
  // made from then on: the window that shows a form asks for its commands
  // as soon as it has made it.
  static TFormCommands& Of(TDataForm& Form);
  ~TFormCommands() override;

  TRecordFinder& Finder() { return *FFinder; }
  TEditHistory& History() { return *FHistory; }
  TRecordDelete& RecordDelete() { return *FRecordDelete; }

 private:
  explicit TFormCommands(TDataForm& Form);

  std::unique_ptr<TEditHistory> FHistory;
  std::unique_ptr<TRecordDelete> FRecordDelete;
  std::unique_ptr<TRecordFinder> FFinder;
};
