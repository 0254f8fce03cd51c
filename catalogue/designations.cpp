#include "catalogue/designations.h"

namespace orbsieve {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 0-9, A-Z for 10-35, a-z for 36-61; -1 for any other character.
int base62(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return -1;
}

// The century letter: A for 1000, ..., I 1800, J 1900, K 2000, L 2100; -1 for any other.
int century(char c) { return c >= 'A' && c <= 'L' ? c - 'A' + 10 : -1; }

// Half-months and second letters run A-Y and A-Z, both without I.
bool is_half_month(char c) { return c >= 'A' && c <= 'Y' && c != 'I'; }
bool is_second_letter(char c) { return c >= 'A' && c <= 'Z' && c != 'I'; }

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Appends to a Designation's provisional text; the callers' texts fit its 16 characters.
class Writer {
 public:
  explicit Writer(Designation& d) : d_(d) {}
  void put(char c) {
    if (d_.provisional_size < d_.provisional_text.size()) {
      d_.provisional_text[d_.provisional_size++] = c;
    }
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  void put_number(int n) {  // n >= 0
    if (n >= 10) put_number(n / 10);
    put(static_cast<char>('0' + n % 10));
  }

 private:
  Designation& d_;
};

// Five characters: a letter or digit for number div 10,000 and four digits, or `~` and four
// base-62 digits of number - 620,000. Returns 0 when the text follows neither form.
std::int32_t packed_number(std::string_view s) {
  if (s.size() != 5) return 0;
  if (s[0] == '~') {
    std::int32_t n = 0;
    for (char c : s.substr(1)) {
      const int v = base62(c);
      if (v < 0) return 0;
      n = n * 62 + v;
    }
    return 620000 + n;
  }
  const int high = base62(s[0]);
  if (high < 0) return 0;
  std::int32_t n = high;
  for (char c : s.substr(1)) {
    if (!is_digit(c)) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The year and half-month of a packed provisional designation (its first four characters) and
// the count of its characters 5 and 6: "1998 S" and 108 from `J98SA8`. Returns false when they
// follow no rule.
bool put_year_and_half_month(std::string_view s, Writer& out, int& count) {
  const int c = century(s[0]);
  const int tens = base62(s[4]);
  if (c < 0 || !is_digit(s[1]) || !is_digit(s[2]) || !is_half_month(s[3]) || tens < 0 ||
      !is_digit(s[5])) {
    return false;
  }
  out.put_number(c * 100 + (s[1] - '0') * 10 + (s[2] - '0'));
  out.put(' ');
  out.put(s[3]);
  count = tens * 10 + (s[5] - '0');
  return true;
}

// The Palomar-Leiden and Trojan surveys: `PLS2040` is 2040 P-L, `T1S3138` is 3138 T-1.
bool put_survey(std::string_view s, Writer& out) {
  const std::string_view prefix = s.substr(0, 3);
  const char* survey = prefix == "PLS"   ? "P-L"
                       : prefix == "T1S" ? "T-1"
                       : prefix == "T2S" ? "T-2"
                       : prefix == "T3S" ? "T-3"
                                         : nullptr;
  if (survey == nullptr) return false;
  for (char c : s.substr(3)) {
    if (!is_digit(c)) return false;
  }
  out.put(s.substr(3));
  out.put(' ');
  out.put(survey);
  return true;
}

}  // namespace

Designation unpack_asteroid_designation(std::string_view packed) {
  Designation d;
  const std::string_view s = trim_right(packed);
  if (s.size() == 5) {
    d.number = packed_number(s);
    return d;
  }
  if (s.size() != 7) return d;
  Writer out(d);
  if (put_survey(s, out)) return d;
  int count = 0;
  if (!put_year_and_half_month(s, out, count) || !is_second_letter(s[6])) return Designation{};
  out.put(s[6]);
  if (count > 0) out.put_number(count);
  return d;
}

Designation unpack_comet_designation(std::string_view number_field, char orbit_type,
                                     std::string_view provisional_field) {
  Designation d;
  // The periodic number: digits with leading zeros or blanks, as an I4 field holds it.
  std::int32_t number = 0;
  bool digits = false, valid = true;
  for (char c : number_field) {
    if (is_digit(c)) {
      number = number * 10 + (c - '0');
      digits = true;
    } else if (c != ' ' || digits) {
      valid = false;
    }
  }
  if (valid) d.number = number;

  const std::string_view s = trim_right(provisional_field);
  if (s.size() != 7 || std::string_view("PCDXIA").find(orbit_type) == std::string_view::npos) {
    return d;
  }
  Writer out(d);
  out.put(orbit_type);
  out.put('/');
  int order = 0;
  const char last = s[6];
  const bool asteroid_style = is_second_letter(last);
  const bool fragment = last >= 'a' && last <= 'z';
  if (!put_year_and_half_month(s.substr(0, 6), out, order) ||
      !(last == '0' || fragment || asteroid_style) || (!asteroid_style && order == 0)) {
    d.provisional_size = 0;
    return d;
  }
  if (asteroid_style) {
    // An object first designated as an asteroid keeps that form: 2014 OE4.
    out.put(last);
    if (order > 0) out.put_number(order);
    return d;
  }
  out.put_number(order);
  if (fragment) {
    out.put('-');
    out.put(static_cast<char>(last - 'a' + 'A'));
  }
  return d;
}

}  // namespace orbsieve
