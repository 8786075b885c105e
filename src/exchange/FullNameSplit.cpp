#include "exchange/FullNameSplit.h"

namespace {

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

}  // namespace

TSplitName SplitFullName(std::string_view FullName) {
  const std::string_view Name = Trimmed(FullName);
  if (const size_t Comma = Name.find(','); Comma != std::string_view::npos)
    return {Trimmed(Name.substr(0, Comma)), Trimmed(Name.substr(Comma + 1))};
  if (const size_t Blank = Name.rfind(' '); Blank != std::string_view::npos)
    return {Trimmed(Name.substr(Blank + 1)), Trimmed(Name.substr(0, Blank))};
  return {Name, {}};
}
