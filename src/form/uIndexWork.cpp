/*
 * Between Begin and End, Hold takes over the form's messages, and End hands them back through the
 * form's message queue. The steps go to the installed TWorkProgress, or else to a dialog that
 * Begin makes. Show and End count on Begin having run first.
 */
#include "form/uIndexWork.h"

#include <algorithm>
#include <utility>

#include "form/uDataForm.h"
#include "form/uProgressDialog.h"

TIndexWork::TIndexWork(TDataForm& Form) : FForm(Form) {}

TIndexWork::~TIndexWork() = default;

void TIndexWork::SetProgress(std::unique_ptr<TWorkProgress> Progress, int32_t FromRecords) {
  FProgress = std::move(Progress);
  FForm.Engine().Index().SetWorkProgress(this, FromRecords);
}

bool TIndexWork::Hold(const TMessage& Message) {
  if (!FBusy) return false;
  const bool Held = std::any_of(FHeld.begin(), FHeld.end(), [&](const TMessage& M) {
    return M.Msg == Message.Msg && M.WParam == Message.WParam && M.LParam == Message.LParam;
  });
  if (!Held) FHeld.push_back(Message);
  return true;
}

void TIndexWork::Begin(int64_t Total) {
  // Made at first need: most tables never take this long.
  if (!FProgress) FProgress = std::make_unique<TProgressDialog>(&FForm);
  FBusy = true;
  FProgress->Begin(Total);
}

void TIndexWork::Show(int64_t Done) {
  FProgress->Show(Done);
}

void TIndexWork::End() {
  FProgress->End();
  FBusy = false;
  // FBusy is false before the posting, so the messages pass Hold when they come back.
  for (const TMessage& Held : std::exchange(FHeld, {}))
    FForm.PostMessage(Held.Msg, Held.WParam, Held.LParam);
}
