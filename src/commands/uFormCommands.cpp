/*
 * Finds or makes the one set of commands of a data form and passes the form's save signals on to
 * the edit history. The form is the set's QObject parent: that is how Of finds it again, and what
 * deletes it.
 */
#include "commands/uFormCommands.h"

#include "commands/uEditHistory.h"
#include "commands/uRecordDelete.h"
#include "commands/uRecordFinder.h"
#include "form/uDataForm.h"

TFormCommands& TFormCommands::Of(TDataForm& Form) {
  if (auto* Made = Form.findChild<TFormCommands*>(QString(), Qt::FindDirectChildrenOnly))
    return *Made;
  return *new TFormCommands(Form);
}

TFormCommands::TFormCommands(TDataForm& Form)
    : QObject(&Form),
      FHistory(std::make_unique<TEditHistory>(Form, *this)),
      FRecordDelete(std::make_unique<TRecordDelete>(Form, *this)),
      FFinder(std::make_unique<TRecordFinder>(Form)) {
  // Direct: the bytes the signals point at live only during the call.
  connect(
      &Form, &TDataForm::RecordEditSaved, this,
      [this](int32_t Slot, const uint8_t* Before, const uint8_t* After) {
        FHistory->RecordEditSaved(Slot, Before, After);
      },
      Qt::DirectConnection);
  connect(
      &Form, &TDataForm::RecordAdded, this,
      [this](const uint8_t* Record) { FHistory->RecordAdded(Record); }, Qt::DirectConnection);
}

// Defined here, where the three command classes are complete, as unique_ptr needs to delete them.
TFormCommands::~TFormCommands() = default;
