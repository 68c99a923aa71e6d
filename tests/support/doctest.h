// doctest as the unit tests use it. C strings in messages and in failed
// comparisons show as their text; what a comparison compares is unchanged.
#pragma once

#include <doctest/doctest.h>

namespace doctest {

template <>
struct StringMaker<const char*> {
  static String convert(const char* text) { return text != nullptr ? text : "(null)"; }
};
template <>
struct StringMaker<char*> : StringMaker<const char*> {};

}  // namespace doctest
