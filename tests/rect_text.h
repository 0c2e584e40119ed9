// Rectangles as tests compare and print them.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// "(left,top,right,bottom)", for failure messages.
inline std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace testing_support
