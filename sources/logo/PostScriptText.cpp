/*
 * Copies the text character by character, so that a(b) becomes a\(b\).
 */
#include "PostScriptText.h"

std::string PostScriptEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}
