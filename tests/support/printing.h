#pragma once

#include <QtTest>
#include <string>
#include <vector>

// Lets QCOMPARE show the lines of two lists that differ.
namespace std {
inline char* toString(const vector<string>& lines) {
  string text = "{";
  for (const string& line : lines)
    text += "\n  \"" + line + "\"";
  return qstrdup((text + "}").c_str());
}
}  // namespace std
