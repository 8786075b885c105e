// TIndexWork: long work on a data form's sort index as the window sees it.
// The engine builds or sorts a large index on other threads while the window
// thread waits, repainting: the work's progress shows (the window's progress
// dialog unless a test installs another, which comes only when the work is
// long enough to need it), and the messages that would read the index
// meanwhile (a resize, a posted view command) are held and posted again, in
// their order, once it is whole. The form owns one and asks it about every
// message.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/LongWork.h"
#include "widgets/TForm.h"

class TDataForm;

class TIndexWork final : public TWorkProgress {
 public:
  explicit TIndexWork(TDataForm& Form);
  ~TIndexWork() override;
  TIndexWork(const TIndexWork&) = delete;
  TIndexWork& operator=(const TIndexWork&) = delete;

  // Building or wholly sorting an index of FromRecords entries or more shows
  // its progress through Progress. Without a call, the window's progress
  // dialog shows it from kLongWorkRecords on. Tests install their own.
  void SetProgress(std::unique_ptr<TWorkProgress> Progress, int32_t FromRecords);
  // True while the index is being built: Message then waits, held once
  // however often it comes, and is posted to the form again afterwards.
  bool Hold(const TMessage& Message);

  void Begin(int64_t Total) override;
  void Show(int64_t Done) override;
  void End() override;

 private:
  TDataForm& FForm;
  std::unique_ptr<TWorkProgress> FProgress;
  bool FBusy = false;
  std::vector<TMessage> FHeld;
};
