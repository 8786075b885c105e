// How a file is to be read, settled from the options and the file's head:
// encoding, separator, header, and the columns the names come from.
#include "exchange/CsvDetect.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvImportParts.h"

using namespace CsvImportParts;

bool CsvSeparatorFromName(std::string_view Name, char& Separator) {
  std::string Key;
  for (const char Ch : Name)
    Key.push_back(Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch + 32) : Ch);
  if (Key == "comma" || Key == ",") {
    Separator = ',';
  } else if (Key == "semicolon" || Key == ";") {
    Separator = ';';
  } else if (Key == "tab" || Key == "\t") {
    Separator = '\t';
  } else {
    return false;
  }
  return true;
}

TCsvLayout DetectCsvLayout(std::string_view Head, bool Whole, const TCsvImportOptions& Options,
                           bool& NotText) {
  TCsvLayout Layout;
  NotText = LooksLikeNotText(Head.substr(0, kCsvPreviewBytes));
  if (NotText) return Layout;
  Layout.EncodingDetected = Options.Encoding == TTextEncoding::Detect;
  Layout.Encoding = Layout.EncodingDetected ? DetectTextEncoding(Head, Whole) : Options.Encoding;
  Layout.ByteOrderMark = ByteOrderMarkLength(Head, Layout.Encoding) > 0;

  // The first megabyte is enough to see the separator and the header.
  const std::string_view Sample = Head.substr(0, kCsvPreviewBytes);
  const bool SampleWhole = Whole && Sample.size() == Head.size();
  std::string Text;
  TTextDecoder Decoder(Layout.Encoding);
  Decoder.Decode(Sample.substr(ByteOrderMarkLength(Sample, Layout.Encoding)), Text);
  if (SampleWhole) Decoder.Finish(Text);
  Layout.Separator = Options.Separator ? Options.Separator : DetectCsvSeparator(Text, SampleWhole);
  Layout.FirstRow = FirstRowOf(Text, Layout.Separator);

  using TRole = TCsvColumnRole;
  int32_t Last = 0, First = 0, Full = 0, Middle = 0, Organisation = 0;
  bool Named = false, OnlyTableColumns = true;
  for (int32_t i = 0; i < Layout.Columns(); ++i) {
    const TRole Role = CsvColumnRole(Layout.FirstRow[static_cast<size_t>(i)]);
    Named = Named || Role != TRole::Other;
    if (Role == TRole::LastName && !Last) Last = i + 1;
    if (Role == TRole::FirstName && !First) First = i + 1;
    if (Role == TRole::FullName && !Full) Full = i + 1;
    if (Role == TRole::MiddleName && !Middle) Middle = i + 1;
    if (Role == TRole::Organisation && !Organisation) Organisation = i + 1;
    OnlyTableColumns = OnlyTableColumns &&
                       (Role == TRole::Id || Role == TRole::LastName || Role == TRole::FirstName);
  }
  Layout.Header = Options.Header == TCsvImportOptions::THeader::Detect
                      ? Named
                      : Options.Header == TCsvImportOptions::THeader::Yes;
  if (Layout.Header) {
    if (!Last && !First && Full) Last = First = Full;
    Layout.FullNameColumn = Full;
    Layout.OrganisationColumn = Organisation;
    Layout.MiddleNameColumn = Middle;
    Layout.KeepsBlankRecords = OnlyTableColumns;
  } else {
    // Without a header only a file of one or two columns says where its names
    // are; in a wider one any guess would put e-mails or numbers in names.
    Last = Layout.Columns() <= 2 ? 1 : 0;
    First = Layout.Columns() == 2 ? 2 : 0;
    Layout.KeepsBlankRecords = Layout.Columns() <= 3;
  }
  Layout.LastNameColumn =
      Options.LastNameColumn == TCsvImportOptions::kDetectColumn ? Last : Options.LastNameColumn;
  Layout.FirstNameColumn =
      Options.FirstNameColumn == TCsvImportOptions::kDetectColumn ? First : Options.FirstNameColumn;
  return Layout;
}
