// TRecordFinder: the search of a data form for a record by a name or an ID,
// in the order the form shows. The form owns one; it reaches the form only
// through the cursor and the form's read error.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "engine/TRecordSearch.h"

class TDataForm;

// How a search for a record ended (TRecordFinder::FindRecord).
enum class TFindOutcome : uint8_t {
  Found,         // the cursor moved to the match
  FoundWrapped,  // the same, past the end (or the start) of the order
  NotFound,      // no record matches, or the text cannot be stored in the table
  Stopped,       // the user stopped a long search; the cursor stays
  Failed,        // the pending edit could not be saved, or a read failed: the
                 // caption says which, and the cursor stays
};

class TRecordFinder {
 public:
  explicit TRecordFinder(TDataForm& Form);
  ~TRecordFinder();
  TRecordFinder(const TRecordFinder&) = delete;
  TRecordFinder& operator=(const TRecordFinder&) = delete;

  // Moves the form's cursor, as GoToRecord does (a pending edit saved first),
  // to the first record in the current order, from the current one on
  // (FromCurrent) or from the one after it (before it, backwards), that
  // matches Text: a name containing it without regard to case, or the ID it
  // names when it is a whole number. The search wraps once round the order.
  // Past a moment it shows its progress and the user can stop it; the
  // windows keep repainting meanwhile.
  TFindOutcome FindRecord(const QString& Text, TSearchDirection Direction, bool FromCurrent);
  // How long a search runs before it shows its progress (500 ms by default).
  void SetFindProgressAfter(int Ms) { FFindProgressAfterMs = Ms; }
  // Whether a search runs now, its progress showing.
  bool Finding() const { return FFinding; }

 private:
  TDataForm& FForm;
  // The search, made at the first find and kept for its read buffers.
  std::unique_ptr<TRecordSearch> FSearch;
  int FFindProgressAfterMs = 500;
  bool FFinding = false;
};
