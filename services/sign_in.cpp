// The sign-in option's rule: which values of the Run key are this program's.
#include "services/sign_in.h"

#include <cwctype>

namespace {

constexpr const wchar_t* kTail = L" /wallpaper newest";

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(static_cast<std::wint_t>(a[i])) !=
        std::towupper(static_cast<std::wint_t>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::wstring SignInCommand(const std::wstring& programPath) {
  return L"\"" + programPath + L"\"" + kTail;
}

SignInValue ClassifySignInValue(bool present, bool isText, const std::wstring& value,
                                const std::wstring& programPath) {
  if (!present) return SignInValue::Absent;
  if (!isText) return SignInValue::OtherType;
  if (SameIgnoringCase(value, SignInCommand(programPath))) return SignInValue::Ours;
  // Our command's shape with another program file in the quotes: this
  // program, moved (or renamed) since it was registered.
  const std::wstring tail = kTail;
  if (value.size() > tail.size() + 2 && value.front() == L'"' &&
      SameIgnoringCase(value.substr(value.size() - tail.size()), tail)) {
    const std::wstring path = value.substr(1, value.size() - tail.size() - 1);
    if (path.size() >= 2 && path.back() == L'"' && path.find(L'"') == path.size() - 1)
      return SignInValue::OursMoved;
  }
  return SignInValue::Foreign;
}
