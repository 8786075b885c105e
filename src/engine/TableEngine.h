// The table engine: one table file of fixed-size records and the record a
// form holds from it, with no window in sight. It opens or creates the file
// with its header, counts and reads slots, and saves records under the
// file's lock, each write flushed to the disk in the save journal's order:
//  - a record that was not read from the file is a new one: it takes the
//    header's Counter, or the first number above it that no record holds,
//    and the slot after the last one the file holds;
//  - an edit writes only the fields changed since this copy's read, over the
//    record as it stands on the disk at that moment, in whatever slot holds
//    the record's ID then (refused when none does: the caller decides);
//  - when another program renamed a new table over the path, or deleted it,
//    the save goes to the table the path names now (created when missing),
//    never into the old file nobody will read again.
// A save that fails leaves the file as it was and says why (TTableError).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FieldCodec.h"
#include "engine/FileCloser.h"
#include "engine/LongWork.h"
#include "engine/RecordPrints.h"
#include "engine/SortIndex.h"
#include "engine/TRecordFilter.h"
#include "engine/TRecordSearch.h"
#include "engine/TSaveJournal.h"
#include "engine/TStepProgress.h"
#include "engine/TableError.h"
#include "engine/TableFormat.h"
#include "os/TTableFile.h"

// How a wait for another program's lock is spent: it runs Take, which blocks
// for up to the lock wait, and gives its answer. The window side keeps its
// windows painted meanwhile; with none given, Take simply runs.
using TLockAwaiter = std::function<bool(const std::function<bool()>& Take)>;

// What the engine works with: the file system its files come from, how long
// a save waits for another program's lock, how that wait is spent, and how
// long a partial slot at the end must stay still before a new record goes
// over it (none for files no other program can write, such as ones kept in
// memory).
struct TEngineOptions {
  TFileSystem* Files = &PosixFileSystem();
  std::chrono::milliseconds LockWait{2000};
  TLockAwaiter AwaitLock = nullptr;
  std::chrono::milliseconds PartialSlotSettle = TSaveJournal::kPartialSlotSettle;
  // From how many records on the IDs a new record must step over are read
  // on a thread of their own from the open on, rather than under the first
  // new record's save; a smaller table is read in the moment it takes.
  int32_t LearnIdsAheadFrom = 16384;
  // Asked before a delete or its undo writes the table anew when the new
  // table cannot keep the old one's owner or group: true to go on all the
  // same. None given: such a rewrite is refused.
  std::function<bool()> AskOwnerChange = nullptr;
};

class TTableEngine {
 public:
  TTableEngine(TFileSystem& Files, std::chrono::milliseconds LockWait, TLockAwaiter AwaitLock = {})
      : TTableEngine(TEngineOptions{&Files, LockWait, std::move(AwaitLock)}) {}
  explicit TTableEngine(const TEngineOptions& Options);
  ~TTableEngine();
  TTableEngine(const TTableEngine&) = delete;
  TTableEngine& operator=(const TTableEngine&) = delete;

  // Opens the table at Path, creating it with a zero header (Counter 0) when
  // it is empty or missing. AskShape is asked for the record's shape once the
  // file is open, before the check that it is a table. On failure (the file
  // cannot be opened, is a folder, a pipe or a device, is no table by
  // WhyNotATable, or the shape cannot be served safely) the file is left as
  // found and the engine holds none.
  TTableError Open(const std::string& Path, const std::function<TFieldCodec()>& AskShape);
  bool IsOpen() const { return FFile != nullptr; }
  const TFieldCodec& Codec() const { return FCodec; }
  int32_t RecordSize() const { return FCodec.RecordSize(); }
  const std::string& Path() const { return FPath; }
  // The open file; null when none is.
  TTableFile* File() const { return FFile.get(); }
  // The sort index over this table's records. A switch to another file makes
  // it invalid.
  TSortIndex& Index() { return FIndex; }
  const TSortIndex& Index() const { return FIndex; }
  // The filter over this table's records: what it shows is the caller's to
  // keep in step with the order beneath it and with the table's changes
  // (TRecordFilter.h).
  TRecordFilter& Filter() { return FFilter; }
  const TRecordFilter& Filter() const { return FFilter; }
  // Applies Text (Windows-1252) as the filter over Order, the order the
  // cursor's positions run in without a filter: one pass over the file on
  // several threads, reporting to Progress. On Stopped or ReadFailed the
  // filter stays as it was.
  TFilterOutcome ApplyFilter(const TSearchOrder& Order, std::string_view Text,
                             TStepProgress* Progress = nullptr);
  // The filter's text applied again over Order after a change of the table,
  // the records in Kept (slots) staying shown (TRecordFilter::Refresh).
  TFilterOutcome RefreshFilter(const TSearchOrder& Order, const TSlotSet& Kept,
                               TStepProgress* Progress = nullptr);
  // Whether Record (RecordSize bytes) matches the filter's text; false
  // without a filter.
  bool FilterMatches(const uint8_t* Record) const;
  // Where field FieldNo's sort key lies in a record; a zero key for no field.
  TKeySource KeySourceOf(int32_t FieldNo) const;
  // What the index reads when it is built on FieldNo; RecordCount counts the
  // records then.
  TIndexSource IndexSource(int32_t FieldNo, std::function<int32_t()> RecordCount) const;

  // The whole slots the file holds now, as the last finished change left
  // them: the slots of another copy's bulk append that has not finished (or
  // that a crash cut short) are not counted. When it cannot be measured,
  // Failed is set and the count last known is given; during this engine's
  // own bulk append (asked from its progress), the count from before it.
  int32_t RecordCount(bool& Failed);
  // The count last measured, without measuring; after a new record's save,
  // the records the file held then, that one included.
  int32_t LastRecordCount() const { return FLastRecordCount; }
  // Reads slot Slot into Buffer (RecordSize bytes): the number of bytes found
  // (0 past the end or past the largest file), or -1 after a read error.
  int32_t ReadSlot(int32_t Slot, uint8_t* Buffer);

  // The record the form holds: Record as just read from the file (Got bytes;
  // 0 when the read found none, so that whatever it is saved as becomes a
  // record of its own), or none at all (a new record).
  void RecordRead(const uint8_t* Record, int32_t Got);
  void RecordCleared() { FFromFile = false; }
  bool HoldsFileRecord() const { return FFromFile; }
  // The record as read from the file or as last saved, which an edit is
  // measured against.
  const uint8_t* OriginalRecord() const { return FOriginal.get(); }

  // Saves Record, the form's buffer of RecordSize bytes as it filled it: as a
  // new record when New is set or the record was not read from the file,
  // else as an edit of the record in Slot. On success the buffer holds what
  // the file now holds; Moved gives the slot when the record went to a new
  // one (-1 for an edit in place); Switched says the engine moved to the
  // table that now stands at the path, whose order the old one says nothing
  // about. On failure nothing the record needs reached the file, and the
  // buffer holds the form's values. An edit whose record is no longer in the
  // table (another copy deleted it) is refused with RecordGone: whether it
  // becomes a new record (Save again with New) is the user's choice. An edit
  // that changes the record's ID to one another record holds is refused with
  // IdHeld, nothing written; IdHolder then gives that record's slot.
  TTableError Save(uint8_t* Record, bool New, int32_t Slot, int32_t& Moved, bool& Switched);
  int32_t IdHolder() const { return FIdHolder; }

  // Removing a record and putting one back (TableDelete.cpp). Both write the
  // whole table anew beside the path and rename it over the path, so that a
  // crash or power cut leaves the table as it was or as it is after, the
  // slots stay dense, the other records keep their order and Counter stays.
  // Another copy of the program sees a replaced table. Progress, when given,
  // shows the copy. Switched says the engine moved to the table now at the
  // path (after another program's replace, or after its own rename); the
  // form then holds no record of the file until it reads one. The file
  // replaced is closed after the call returns, on a thread of the engine's
  // own; that close is over before the next rewrite and when the engine goes.
  //
  // A rewrite gives the new table the old one's mode, owner and group. When
  // this user cannot give it the owner or group, the engine asks
  // AskOwnerChange (TEngineOptions) before it takes the lock, and refuses
  // with OwnerNotKept unless the answer is yes. A folder or a file of
  // another user at the rewrite's name (the table's followed by .rewrite)
  // gives NameTaken; a stale file or link of this program's there is
  // removed, and never followed. A table that is a symbolic link is written
  // anew in the folder of the file the link names, which stays the table.
  //
  // DeleteRecord removes the record with the ID of Shown (its counter
  // fields): the one in Slot, or, when another copy moved it, wherever it is
  // now; RecordChanged when it is gone (or Slot is negative), and nothing is
  // written. Taken, when given, receives what an undo needs: the record's
  // bytes as they stood in the file under the lock, the bytes of the record
  // that followed it (none when it was the last) and the slot it had.
  // Expected, when given (a delete made again after its undo put the record
  // back), is what this copy put back: a record whose fields are no longer
  // all Expected's (another copy changed it since) is kept, RecordChanged.
  struct TDeleted {
    std::vector<uint8_t> Record;
    std::vector<uint8_t> Next;
    int32_t Slot = -1;
  };
  TTableError DeleteRecord(int32_t Slot, const uint8_t* Shown, TWorkProgress* Progress,
                           bool& Switched, TDeleted* Taken = nullptr,
                           const uint8_t* Expected = nullptr);
  // RestoreRecord puts Record (RecordSize bytes, with its ID) back, moving the
  // records from its place on one slot up. The place: right before the
  // record with Next's ID when Next is given and that record is still in the
  // table (looked for in Slot first), else at the end; without Next, Slot
  // when the table reaches it, else the end. A shape without an ID takes
  // Slot as it is, and PlaceGone when the table is shorter. Refused with
  // IdTaken when a record with its ID is in the table. PutAt, when given,
  // receives the slot the record went to.
  TTableError RestoreRecord(int32_t Slot, const uint8_t* Record, const uint8_t* Next,
                            TWorkProgress* Progress, bool& Switched, int32_t* PutAt = nullptr);
  // RewriteRecord takes a saved edit back or makes it again: the fields of
  // the record with Expected's ID (in Slot, or wherever another copy moved
  // it) become Wanted's, provided they are still all what Expected holds
  // (as this copy saved or restored them); else RecordChanged, and nothing
  // is written. Bytes that belong to no field stay as on the disk. Found,
  // when given, receives the record's slot.
  TTableError RewriteRecord(int32_t Slot, const uint8_t* Expected, const uint8_t* Wanted,
                            bool& Switched, int32_t* Found = nullptr);

  // Whether the save journal held an entry at the last open or save that does
  // not fit the table, and was left on the disk unapplied (UnfinishedSave).
  bool HoldsUnfitSave() const { return FUnfitSave; }
  // Why the file at the path is no table, after Open or a save gave
  // NotATable for it (TableCheck.h); empty otherwise.
  const std::string& NotATableReason() const { return FNotATable; }

  // Fills Out with records [First, First + Count) of a bulk append, Count *
  // RecordSize bytes, their IDs FirstId, FirstId + 1, ...
  using TRecordSource =
      std::function<void(int64_t First, int32_t Count, int32_t FirstId, uint8_t* Out)>;
  // Appends Count new records after the last whole slot, under the lock and
  // all or nothing: a failure, a cancel (Progress's Step answering false; it
  // sets Cancelled and gives None) or a power cut at any instant leaves the
  // table as it was; success leaves every record in the file, numbered from
  // the ID a new record would take under the lock, and Counter past them,
  // so that another copy's new records never collide with them. TableFull
  // when the file or Counter has no room for them all. FirstSlot gives the
  // first record's slot.
  TTableError AppendRecords(int64_t Count, const TRecordSource& Source, TStepProgress* Progress,
                            int32_t& FirstSlot, bool& Cancelled, bool& Switched);

  // Taking an import or a new record off again, and putting it back, for
  // Undo and Redo. Their IDs say which records they are: those records may
  // have moved since, and another copy may have changed them.
  // Receives Count records, Count * RecordSize bytes; false gives up.
  using TRecordSink = std::function<bool(const uint8_t* Records, int32_t Count)>;
  // Removes every record whose ID lies in [FirstId, FirstId + IdCount), in
  // one rewrite as DeleteRecord's (a crash or power cut leaves all or none
  // of them in the table; the others keep their order, Counter stays).
  // Taken receives their bytes as the table holds them under the lock, in
  // slot order, and Removed counts them; after a failure what Taken received
  // means nothing. RecordChanged when none of them is left, and nothing is
  // written; IoError when Taken gave up.
  // RemovedSlots, when given, gets the slots the records stood in
  // (ascending), for what follows the table's slots beside the sort index.
  // Saved, when given, is what this copy saved into them: a record of the
  // range that Saved did not note stays in the table unsaid, and one whose
  // fields another copy changed since stays too, its ID in Changed (in slot
  // order); when no record is left to take, RecordChanged.
  TTableError RemoveIdRange(int32_t FirstId, int32_t IdCount, const TRecordSink& Taken,
                            TWorkProgress* Progress, int32_t& Removed, bool& Switched,
                            std::vector<int32_t>* RemovedSlots = nullptr,
                            const TRecordPrints* Saved = nullptr,
                            std::vector<int32_t>* Changed = nullptr);
  // Fills Out with records [First, First + Count) of those put back, Count *
  // RecordSize bytes; false when they cannot be had.
  using TKeptSource = std::function<bool(int64_t First, int32_t Count, uint8_t* Out)>;
  // Puts Count records back after the last whole slot, each with the ID it
  // carries, all or nothing as AppendRecords appends; Counter moves past the
  // highest of them. IdTaken when the table holds a record with one of their
  // IDs, IoError when Source failed: nothing is written then. FirstSlot gives
  // the first record's slot.
  TTableError PutBackRecords(int64_t Count, const TKeptSource& Source, int32_t& FirstSlot,
                             bool& Switched);

 private:
  TTableError SaveNewRecord(TSaveJournal& Journal, uint8_t* Record, int32_t& Moved);
  TTableError SaveEdit(TSaveJournal& Journal, uint8_t* Record, int32_t Slot, int32_t& Moved);
  // IdHeld, with FIdHolder set, when Wanted (the record in Slot as an edit
  // leaves it) carries another ID than OnDisk and another slot holds it.
  TTableError CheckIdFree(const uint8_t* OnDisk, const uint8_t* Wanted, int32_t Slot);
  // The first of Count IDs in a row for new records when the header holds
  // Counter and the file SlotsNow slots (RecordIds.cpp): Counter, or the
  // first number above it where Count numbers in a row belong to no record.
  // IdsUsedUp when not even one is left below the largest 32-bit number (as
  // Counter must still hold the next one), TableFull when fewer than Count
  // are. Taken tells that the IDs now belong to records.
  TTableError NextIds(int32_t Counter, int32_t SlotsNow, int32_t Count, int32_t& FirstId);
  void IdsTaken(int32_t FirstId, int32_t Count, int32_t FirstSlot);
  // An ID this copy wrote into a record by an edit.
  void NoteId(const uint8_t* Record);
  void NoteIdValue(int32_t Id);
  // Reads the IDs of at least Floor in slots From..To-1 into Into, unsorted.
  TTableError CollectIds(int32_t From, int32_t To, int32_t Floor, std::vector<int32_t>& Into,
                         const std::atomic<bool>* Stop);
  // The read ahead: started on a large table, waited for (the window kept
  // painted) before a new record's save, stopped before FFile changes.
  void StartLearningIds();
  void AwaitLearnedIds();
  void StopLearningIds();
  // Whether OnDisk's fields are, byte for byte, all Expected's.
  bool FieldsAre(const uint8_t* OnDisk, const uint8_t* Expected) const;
  // The slot that holds the record with Original's ID, -1 when none does.
  int32_t FindRecord(const uint8_t* Original, TTableError& Error);
  // The same, waiting while the file is being written in place without the lock.
  int32_t FindRecordOnceStill(const uint8_t* Original, TTableError& Error);
  int32_t FindRecordFrom(int32_t Slot, const uint8_t* Wanted, TTableError& Error);
  // Calls Visit(Slot, Record) for the whole slots From..To-1 that the file
  // holds, reading many at a time, until Visit answers false.
  TTableError ForEachSlot(int32_t From, int32_t To,
                          const std::function<bool(int32_t, const uint8_t*)>& Visit);
  void ForgetIds() { FIds = TKnownIds{}; }
  TTableError AppendLocked(TSaveJournal& Journal, int64_t Count, const TRecordSource& Source,
                           TStepProgress* Progress, int32_t& FirstSlot, bool& Cancelled);
  TTableError LockTable(bool& Switched);
  // Writes the table anew without the record in Skip, or with Inserted in
  // slot InsertAt, and renames it over the path (TableDelete.cpp).
  struct TRewrite;
  TTableError RewriteTable(const TRewrite& Change, TWorkProgress* Progress);
  // Whether a rewrite may go on as far as the new table's owner goes; asks
  // AskOwnerChange when it cannot be kept (before the lock is taken).
  bool OwnerChangeAllowed();
  TTableError CopySlots(TTableFile& To, const TRewrite& Change, int32_t Count,
                        std::atomic<int64_t>& Done);
  // The rewrite's copy that leaves out a range of IDs (RemoveIdRange).
  struct TIdRemoval;
  TTableError CopyKeptSlots(TTableFile& To, TIdRemoval& Removal, int32_t Count,
                            std::atomic<int64_t>& Done);
  TTableError PutBackLocked(TSaveJournal& Journal, int64_t Count, const TKeptSource& Source,
                            int32_t& FirstSlot);
  // Runs Work under the lock on the table at the path, after the save
  // journal finished what a power cut left.
  TTableError UnderLock(bool& Switched, const std::function<TTableError(TSaveJournal&)>& Work);
  TTableError SwitchTable();
  TTableError GiveHeader(TTableFile& File);
  bool Lock(TTableFile& File);
  std::unique_ptr<TTableFile> OpenFile(const std::string& Path, int64_t& Size, TTableError& Error,
                                       const TFieldCodec* Codec);
  bool IsTable(TTableFile& File, int64_t Size, const TFieldCodec& Codec);
  static TTableError CauseOf(const TTableFile& File, bool Write) {
    return TableErrorFromErrno(File.LastErrno(), Write);
  }

  TFileSystem& FFiles;
  std::chrono::milliseconds FLockWait;
  TLockAwaiter FAwaitLock;
  std::chrono::milliseconds FPartialSlotSettle;
  std::function<bool()> FAskOwnerChange;
  // Set for one rewrite when the user agreed that the new table be theirs.
  bool FOwnerChangeAgreed = false;
  bool FUnfitSave = false;
  std::string FNotATable;
  std::unique_ptr<TTableFile> FFile;
  // Closes the files the engine moved away from (after its own rewrite, or
  // after another program replaced the table) off the caller's wait.
  TFileCloser FCloser;
  // The table's path, to tell whether it still names the file FFile holds.
  std::string FPath;
  TFieldCodec FCodec;
  TSortIndex FIndex;
  TRecordFilter FFilter;
  // The filter's pass, made at its first use and kept for its read buffers.
  std::unique_ptr<TRecordSearch> FFilterSearch;
  int32_t FLastRecordCount = 0;
  int32_t FIdHolder = -1;
  // The record as read from the file or as last saved, which an edit is
  // measured against; FFromFile is false while the form holds no record of
  // the file (an empty table, or a new record).
  std::unique_ptr<uint8_t[]> FOriginal;
  std::unique_ptr<uint8_t[]> FOnDisk;  // one record, for reads that may fail
  bool FFromFile = false;
  // Set when the engine moved to another file since the record was read: the
  // record's slot there may hold another record, or none.
  bool FSlotUnsure = false;
  // Set when a new record's save failed: its journal entry may be left on
  // the disk, and must not bring the record back before the save is tried
  // again.
  bool FAppendFailed = false;
  bool FBulkAppending = false;
  // The IDs a new record must step over (RecordIds.cpp), learned at the
  // first new record or ahead of it, then followed as records are appended.
  struct TKnownIds {
    bool Known = false;
    // Every ID of at least Floor in slots 0..KnownTo-1, sorted; lower ones
    // never matter, as a new record's ID is at least Counter and Counter
    // only grows. An ID may stay here after its record went: it is merely
    // not handed out.
    int32_t Floor = 0;
    int32_t KnownTo = 0;
    std::vector<int32_t> Ids;
  };
  TKnownIds FIds;
  // The read ahead, from the open on. It reads FFile, which stays in place
  // until the read is stopped; what it learned is taken over at the next
  // new record.
  int32_t FLearnIdsAheadFrom;
  std::thread FLearning;
  std::atomic<bool> FStopLearning{false};
  TKnownIds FLearned;
  TTableError FLearnError = TTableError::None;
  // IDs this copy wrote by edits while the read ahead ran, for it to take in.
  std::vector<int32_t> FNotedWhileLearning;
};
