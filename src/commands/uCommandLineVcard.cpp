// The command line's import of a vCard file: read and checked whole, the
// names already in the table counted or left out, then every name appended,
// or none; its problems said by line and property, its statuses the CSV
// import's.
#include <QFile>
#include <cerrno>
#include <cstring>

#include "commands/uCommandLine.h"
#include "commands/uCommandLineParts.h"
#include "engine/TableEngine.h"
#include "exchange/NearestLetter.h"
#include "exchange/VcardTableImport.h"
#include "os/StandardStreams.h"

namespace {

QString Place(int64_t Line, const std::string& Property) {
  return Property.empty()
             ? QStringLiteral("line %1").arg(Line)
             : QStringLiteral("line %1, %2").arg(Line).arg(QString::fromStdString(Property));
}

// Whether --replace-characters would store a name of Problem.
bool ReplaceHelps(const TVcardRowProblem& Problem) {
  // A line break or tab counts without a look at the character; an unstorable character counts
  // only if NearestLetters has something for it.
  return Problem.Problem == TVcardProblem::LineBreakOrTab ||
         (Problem.Problem == TVcardProblem::UnstorableCharacter &&
          NearestLetters(Problem.Character) != nullptr);
}

// A vCard file the import refuses: where its faults are (the first twenty of
// them), and why; then what the options could do about them.
int Refused(const QString& Path, const TVcardImportResult& Read, const TCsvImportOptions& Options) {
  // Tested first because only here does Errno give the reason; the other problems have texts of
  // their own.
  if (Read.Problem == TVcardProblem::Unreadable) {
    Say(QStringLiteral("%1: cannot be read: %2; nothing was written")
            .arg(Shown(Path), QString::fromLocal8Bit(std::strerror(Read.Errno))));
    return TCommandLine::kFailed;
  }
  if (IsVcardFileProblem(Read.Problem) || Read.Problems.empty()) {
    Say(QStringLiteral("%1: %2; nothing was written")
            .arg(Read.Line > 0
                     ? Shown(Path) + QStringLiteral(": ") + Place(Read.Line, Read.Property)
                     : Shown(Path),
                 QString::fromUtf8(VcardProblemText(Read.Problem))));
    return TCommandLine::kFailed;
  }
  constexpr size_t kMostSaid = 20;
  // Only the printing stops at twenty; the hints below look through the whole list, and the
  // closing count is ProblemRows.
  for (size_t i = 0; i < Read.Problems.size() && i < kMostSaid; ++i) {
    const TVcardRowProblem& Problem = Read.Problems[i];
    // arg() with several strings fills the places in one pass, so a "%1" inside a card's value is
    // printed as it stands.
    Say(QStringLiteral("%1: %2: %3 (\"%4\")")
            .arg(Shown(Path), Place(Problem.Line, Problem.Property),
                 QString::fromStdString(VcardRowProblemText(Problem)),
                 QString::fromUtf8(Problem.Value)));
  }
  // An option already given is not suggested again, and --replace-characters is named only if it
  // would help at least one listed problem.
  QStringList Hints;
  if (!Options.SkipBadRows) Hints << QStringLiteral("--skip-bad-rows leaves them out");
  if (!Options.ReplaceCharacters &&
      std::any_of(Read.Problems.begin(), Read.Problems.end(), ReplaceHelps))
    Hints << QStringLiteral("--replace-characters stores the nearest letters");
  Say(QStringLiteral("%1: %2 cards with problems%3; nothing was written")
          .arg(Shown(Path))
          .arg(Read.ProblemRows)
          .arg(Hints.isEmpty() ? QString()
                               : QStringLiteral(" (%1)").arg(Hints.join(QStringLiteral(", ")))));
  return TCommandLine::kFailed;
}

}  // namespace

// The order keeps a bad file away from the table: options are checked, the file is read whole, and
// only then is a missing table opened and anything appended. Each step that takes Stop is followed
// by a check for a stop, so that an interrupted run returns 128 plus the signal instead of
// kFailed.
int TCommandLine::ImportVcard(const QString& Path, TTableEngine& Engine, TSignalStop& Stop,
                              const std::function<bool()>& OpenTable, bool Exists) {
  // A vCard file has no separator and no columns to choose.
  for (const QCommandLineOption* Option : {&FSeparator, &FLastNameColumn, &FFirstNameColumn})
    if (FParser.isSet(*Option)) {
      Say(QStringLiteral("--%1 is for a CSV file; %2 is read as a vCard file")
              .arg(Option->names().first(), Shown(Path)));
      Say(QStringLiteral("try nameform --help"));
      return kUsage;
    }
  QString Wrong;
  const TCsvImportOptions Options = ImportOptions(Wrong);
  bool CountFailed = false;
  // RecordCount is asked only when the table exists; otherwise the readers are given 0 as the
  // number of records already there.
  const int64_t InTable = Exists ? Engine.RecordCount(CountFailed) : 0;
  TVcardTableImport Import;
  if (Path == QStringLiteral("-")) {
    // Standard input is read once, whole, and then read as a file's bytes are.
    std::string Bytes;
    int Errno = 0;
    // The limit is passed to the read itself, so that input over it fails there with EFBIG instead
    // of being parsed.
    if (ReadStandardInput(Bytes, kMostVcardFileBytes, Errno)) {
      Import.Read = ReadVcardNames(Bytes, InTable, &Stop, Options);
    } else {
      // EFBIG is reported as a file that is too big, without the system's error text; any other
      // errno becomes Unreadable, whose message in Refused needs the Errno stored next.
      Import.Read.Problem = Errno == EFBIG ? TVcardProblem::FileTooBig : TVcardProblem::Unreadable;
      Import.Read.Errno = Errno;
    }
  } else {
    Import.Read = ReadVcardFile(QFile::encodeName(Path).toStdString(), Options, InTable, &Stop);
  }
  // Stop is asked as well as the result, since it keeps a signal seen in any earlier step. This
  // comes before Ok(), or a stop could be reported as a refused file.
  if (Import.Read.Problem == TVcardProblem::Cancelled || Stop.Signal())
    return Stopped(Stop, QStringLiteral("nothing was written"));
  if (!Import.Read.Ok()) return Refused(Path, Import.Read, Options);
  if (!Exists && !OpenTable()) return kFailed;
  // Works on Import.Read.Names before the append, so names left out here are not written. False is
  // taken as a stop.
  if (!SkipOrCountExisting(Engine, Import.Read.Names, &Stop))
    return Stopped(Stop, QStringLiteral("nothing was written"));

  AppendVcardNames(Engine, Import, &Stop);
  const QString Table = TablePath();
  // The outcomes are told apart in order: a stop, then a table whose records lack the name fields,
  // then any other failure with the engine's reason.
  if (Import.Cancelled || Stop.Signal())
    return Stopped(Stop, QStringLiteral("nothing was written"));
  if (Import.NotNames) {
    Say(QStringLiteral("%1: the records have no ID, LastName and FirstName").arg(Shown(Table)));
    return kFailed;
  }
  if (!Import.Ok()) {
    Say(QStringLiteral("%1: the records of %2 could not be appended: %3; the table is as it was")
            .arg(Shown(Table), Shown(Path), QString::fromUtf8(TableErrorReason(Import.Error))));
    return kFailed;
  }
  // Cards left out and names changed do not make the import fail: they are told only when above
  // zero, and the status is still kDone.
  const TVcardImportResult& Done = Import.Read;
  if (Done.SkippedRows > 0)
    Say(QStringLiteral("%1: %2 cards with problems were left out")
            .arg(Shown(Path))
            .arg(Done.SkippedRows));
  if (Done.ChangedNames > 0)
    Say(QStringLiteral("%1: %2 names were stored with the nearest letters the table has")
            .arg(Shown(Path))
            .arg(Done.ChangedNames));
  Say(QStringLiteral("%1 imported from %2 into %3")
          .arg(RecordsWords(Import.Count()),
               Path == QStringLiteral("-") ? QStringLiteral("standard input") : Shown(Path),
               Shown(Table)));
  return kDone;
}
