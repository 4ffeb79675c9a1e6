/*
 * Makes a new input from a seed by applying one to four random edits, one after another, to a
 * copy. Every helper edits the string in place and takes its choices from the caller's generator,
 * so the order of the draws decides the result. An edit may leave the string empty or very long
 * for the next one, which is why the helpers check sizes before they pick a position. Splice and
 * SwapWord also draw material from the other seeds.
 */
#include "FuzzMutate.h"

#include <cctype>
#include <cstring>
#include <utility>
#include <limits>

namespace {

// Values at and just past the limits of integer and floating types, such as 2147483647 and
// 2147483648 around the 32-bit signed maximum, mixed with small ordinary numbers.
const char* const kTextNumbers[] = {
    "-1", "0", "1", "-0", "2147483647", "2147483648", "-2147483648", "4294967296",
    "99999999999999999999", "1e308", "-1e308", "1e-320", "nan", "inf", "-inf",
    "150", "151", "100", "101", "33", "34", "12", "13", "1000000000", "0x10", "1.5", ""};

const char kTextBytes[] = "(),;:[]=-+.#/ \t\n\r0123456789eE?{}'\"\\\0\xff";

const std::int32_t kBinaryInts[] = {0, -1, 1, 2, 3, 34, 150, 151, 1000, 1 << 20, 1 << 30,
                                    std::numeric_limits<std::int32_t>::max(),
                                    std::numeric_limits<std::int32_t>::min()};

const double kBinaryDoubles[] = {0.0, -1.0, 1e308, -1e308, 1e-320,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 1e9};

void FlipBit(std::string& s, FuzzRandom& r) {
  if (s.empty()) return;
  s[r.Below(s.size())] ^= static_cast<char>(1u << r.Below(8));
}

void InsertByte(std::string& s, FuzzRandom& r) {
  // sizeof less 1 drops the terminator but keeps the zero byte inside the table, where strlen
  // would stop.
  const char c = r.Below(2) ? kTextBytes[r.Below(sizeof kTextBytes - 1)] : static_cast<char>(r.Below(256));
  // The extra position is the end of the string, which also makes this work on an empty one.
  s.insert(s.begin() + r.Below(s.size() + 1), c);
}

void DeleteBytes(std::string& s, FuzzRandom& r) {
  if (s.empty()) return;
  const std::size_t at = r.Below(s.size());
  // Removes 1 to 16 bytes, fewer near the end: with 3 bytes left after the position, at most 3.
  s.erase(at, 1 + r.Below(std::min<std::size_t>(16, s.size() - at)));
}

void Truncate(std::string& s, FuzzRandom& r) { s.resize(r.Below(s.size() + 1)); }

void RepeatChunk(std::string& s, FuzzRandom& r) {
  if (s.empty()) return;
  const std::size_t at = r.Below(s.size());
  // Now and then a few bytes many thousand times over: nesting and line lengths far
  // beyond any seed.
  const bool huge = r.Below(20) == 0;
  // A huge repeat takes at most 4 bytes up to 119999 times, which keeps the insertion below 480000
  // bytes. An ordinary one takes up to 64 bytes at most 200 times.
  const std::size_t len = 1 + r.Below(std::min<std::size_t>(huge ? 4 : 64, s.size() - at));
  std::string chunk = s.substr(at, len);
  const std::size_t times = huge ? 20000 + r.Below(100000) : 1 + r.Below(r.Below(4) == 0 ? 200 : 4);
  std::string many;
  for (std::size_t k = 0; k < times; k++) many += chunk;
  // The copies go in front of the original chunk, which stays, so times + 1 of them stand in a
  // row.
  s.insert(at, many);
}

void Splice(std::string& s, const std::vector<std::string>& others, FuzzRandom& r) {
  if (others.empty()) return;
  const std::string& o = others[r.Below(others.size())];
  const std::size_t cut = r.Below(s.size() + 1);
  const std::size_t from = r.Below(o.size() + 1);
  // Keeps a head of this input and adds a tail of the donor. Either part may be empty.
  s = s.substr(0, cut) + o.substr(from);
}

// Replaces a run of digits (with its sign and point) by an extreme number.
void ReplaceTextNumber(std::string& s, FuzzRandom& r) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); i++) {
    // Only the first digit of a number counts as a start: "3.14" gives one, at the 3, while "1e5"
    // gives two, since the 5 follows a letter.
    if (std::isdigit(static_cast<unsigned char>(s[i])) &&
        (i == 0 || !std::isdigit(static_cast<unsigned char>(s[i - 1])) && s[i - 1] != '.'))
      starts.push_back(i);
  }
  const char* number = kTextNumbers[r.Below(sizeof kTextNumbers / sizeof kTextNumbers[0])];
  if (starts.empty()) {
    s.insert(r.Below(s.size() + 1), std::string(" ") + number + " ");
    return;
  }
  std::size_t at = starts[r.Below(starts.size())];
  std::size_t end = at;
  // Takes in points, exponents and minus signs, so "1.5e-3" goes as a whole, and so does "10-20".
  while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' ||
                            s[end] == 'e' || s[end] == '-'))
    end++;
  // The old sign goes too; otherwise putting "-1" in place of the 7 in "-7" would give "--1".
  if (at > 0 && s[at - 1] == '-') at--;
  s.replace(at, end - at, number);
}

void OverwriteBinary(std::string& s, FuzzRandom& r) {
  // Strings below 4 bytes pass unchanged, and those of 4 to 7 bytes change only when the first
  // draw picks an integer.
  if (r.Below(2) && s.size() >= 4) {
    const std::int32_t v = kBinaryInts[r.Below(sizeof kBinaryInts / sizeof kBinaryInts[0])];
    // Half of the draws keep to multiples of 4 from the start, where 32-bit fields of a binary
    // record may lie. For 10 bytes these are 0 and 4, against 0 to 6 for the free choice.
    const std::size_t at = r.Below(2) ? (r.Below(s.size() / 4)) * 4 : r.Below(s.size() - 3);
    std::memcpy(&s[at], &v, 4);
  } else if (s.size() >= 8) {
    const double v = kBinaryDoubles[r.Below(sizeof kBinaryDoubles / sizeof kBinaryDoubles[0])];
    const std::size_t at = r.Below(s.size() - 7);
    // memcpy allows any alignment and writes the host's byte order.
    std::memcpy(&s[at], &v, 8);
  }
}

// Replaces one blank-separated word by a word taken from any seed, so that keywords
// meet values and sections meet each other in orders no seed has.
void SwapWord(std::string& s, const std::vector<std::string>& others, FuzzRandom& r) {
  auto words = [](const std::string& text) {
    // Pairs of offset and length: "ab  c" gives (0,2) and (4,1).
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
      const std::size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) i++;
      if (i > start) spans.emplace_back(start, i - start);
    }
    return spans;
  };
  if (others.empty()) return;
  const std::string& donor = others[r.Below(others.size())];
  const auto from = words(donor);
  const auto to = words(s);
  if (from.empty()) return;
  const auto pick = from[r.Below(from.size())];
  const std::string word = donor.substr(pick.first, pick.second);
  if (to.empty() || r.Below(3) == 0) {
    s.insert(r.Below(s.size() + 1), " " + word + " ");
  } else {
    const auto at = to[r.Below(to.size())];
    // Only the word is replaced, so the blanks and line breaks around it stay.
    s.replace(at.first, at.second, word);
  }
}

}  // namespace

std::string Mutate(const std::string& input, const std::vector<std::string>& others, FuzzRandom& r) {
  std::string s = input;
  const std::size_t count = 1 + r.Below(4);
  for (std::size_t k = 0; k < count; k++) {
    // Twelve equal draws give number replacement, word swaps and binary overwrites two shares
    // each, the other edits about one.
    switch (r.Below(12)) {
      case 0: FlipBit(s, r); break;
      case 1: InsertByte(s, r); break;
      case 2: DeleteBytes(s, r); break;
      // Truncation can throw away most of the input, so it gets a third of this share, 1 in 36
      // edits; the rest flip a bit.
      case 3: if (r.Below(3) == 0) Truncate(s, r); else FlipBit(s, r); break;
      case 4: RepeatChunk(s, r); break;
      case 5: Splice(s, others, r); break;
      case 6: case 7: ReplaceTextNumber(s, r); break;
      case 8: case 9: SwapWord(s, others, r); break;
      default: OverwriteBinary(s, r); break;
    }
  }
  return s;
}
