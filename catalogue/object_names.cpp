#include "catalogue/object_names.h"

#include <cstddef>

#include "catalogue/designations.h"

namespace orbsieve {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_orbit_type(char c) { return std::string_view("PCDXIA").find(c) != std::string_view::npos; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of blanks become one blank; a text wholly in parentheses loses them: "(Hale-Bopp)".
std::string proper_name(std::string_view s) {
  s = trim(s);
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = trim(s.substr(1, s.size() - 2));
  std::string out;
  for (char c : s) {
    if (is_blank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Leading digits of `s` as a number; `length` is their count (0: none, or too many to be one).
std::int32_t leading_number(std::string_view s, std::size_t& length) {
  std::int32_t n = 0;
  length = 0;
  while (length < s.size() && is_digit(s[length])) {
    if (length == 9) {  // beyond any number the catalogues hold
      length = 0;
      return 0;
    }
    n = n * 10 + (s[length] - '0');
    ++length;
  }
  return n;
}

// A fragment "-B" (either case) at the start of `s`, followed by its end, a blank or a slash.
// Returns its letter in upper case, 0 when there is none.
char leading_fragment(std::string_view s) {
  if (s.size() < 2 || s[0] != '-' || !(is_upper(s[1]) || is_lower(s[1]))) return 0;
  if (s.size() > 2 && !is_blank(s[2]) && s[2] != '/') return 0;
  return to_upper(s[1]);
}

// A readable provisional designation at the start of `s`: a four-digit year, a blank, then a
// survey (P-L, T-1, T-2, T-3) or one or two upper-case letters and a count (one letter and no
// count is no designation), and for the letter forms a fragment ("1995 O1-B"). It must end
// `s` or be followed by a blank. Returns the characters taken (0: none); the designation without
// the fragment goes to `provisional`, the fragment's letter to `fragment`.
std::size_t leading_provisional(std::string_view s, std::string& provisional, char& fragment) {
  if (s.size() < 6 || !is_digit(s[0]) || !is_digit(s[1]) || !is_digit(s[2]) || !is_digit(s[3]) ||
      s[4] != ' ') {
    return 0;
  }
  std::size_t end = 5;
  char fragment_letter = 0;
  const std::string_view rest = s.substr(5);
  if (rest.substr(0, 3) == "P-L" || rest.substr(0, 3) == "T-1" || rest.substr(0, 3) == "T-2" ||
      rest.substr(0, 3) == "T-3") {
    end += 3;
  } else {
    if (!is_upper(s[end])) return 0;
    ++end;
    const bool second_letter = end < s.size() && is_upper(s[end]);
    if (second_letter) ++end;
    const std::size_t count_start = end;
    while (end < s.size() && is_digit(s[end])) ++end;
    if (!second_letter && end == count_start) return 0;
    const std::size_t designation_end = end;
    fragment_letter = leading_fragment(s.substr(end));
    if (fragment_letter != 0) end += 2;
    if (end < s.size() && !is_blank(s[end])) return 0;
    provisional.assign(s.substr(0, designation_end));
    fragment = fragment_letter;
    return end;
  }
  if (end < s.size() && !is_blank(s[end])) return 0;
  provisional.assign(s.substr(0, end));
  fragment = 0;
  return end;
}

// `rest` after a number or designation: a provisional designation or a proper name.
void put_rest(std::string_view rest, ObjectIdentity& id) {
  rest = trim(rest);
  if (rest.empty()) return;
  std::string provisional;
  char fragment = 0;
  if (leading_provisional(rest, provisional, fragment) == rest.size() && fragment == 0 &&
      id.provisional.empty()) {
    id.provisional = provisional;
    return;
  }
  id.proper = proper_name(rest);
}

// "109P", "0109P", "73P-B", "109P/Swift-Tuttle" (type letter in either case).
bool numbered_comet(std::string_view s, ObjectIdentity& id) {
  std::size_t digits = 0;
  const std::int32_t number = leading_number(s, digits);
  if (digits == 0 || number == 0 || digits >= s.size()) return false;
  const char type = to_upper(s[digits]);
  if (!is_orbit_type(type)) return false;
  std::size_t end = digits + 1;
  const char fragment = leading_fragment(s.substr(end));
  if (fragment != 0) end += 2;
  if (end < s.size() && s[end] != '/') return false;
  id.number = number;
  id.orbit_type = type;
  id.fragment = fragment;
  if (end < s.size()) id.proper = proper_name(s.substr(end + 1));
  return true;
}

// "P/1995 O1", "C/1995 O1 (Hale-Bopp)", "P/2015 E61-B".
bool comet_by_provisional(std::string_view s, ObjectIdentity& id) {
  if (s.size() < 3 || !is_orbit_type(s[0]) || s[1] != '/') return false;
  std::string provisional;
  char fragment = 0;
  const std::size_t taken = leading_provisional(s.substr(2), provisional, fragment);
  if (taken == 0) return false;
  id.orbit_type = s[0];
  id.provisional = provisional;
  id.fragment = fragment;
  put_rest(s.substr(2 + taken), id);
  return true;
}

// Packed forms, written without blanks: a number (`03200`), an asteroid's provisional
// designation (`K19A00B`) or a comet's with its orbit type (`PJ95O010`).
bool packed(std::string_view s, ObjectIdentity& id) {
  if (s.size() == 5 || s.size() == 7) {
    const Designation d = unpack_asteroid_designation(s);
    if (d.number != 0) {
      id.number = d.number;
      return true;
    }
    if (d.provisional_size > 0) {
      id.provisional.assign(d.provisional());
      return true;
    }
  }
  if (s.size() == 8 && is_orbit_type(s[0])) {
    const Designation d = unpack_comet_designation("    ", s[0], s.substr(1));
    if (d.provisional_size > 0) return comet_by_provisional(d.provisional(), id);
  }
  return false;
}

// The parts of a name as written (or as a catalogue's readable name field holds it).
ObjectIdentity parse_parts(std::string_view s) {
  ObjectIdentity id;
  if (s.empty()) return id;
  if (s.find_first_of(" \t") == std::string_view::npos && packed(s, id)) return id;
  if (numbered_comet(s, id) || comet_by_provisional(s, id)) return id;
  if (s.front() == '(') {
    const std::size_t close = s.find(')');
    std::size_t digits = 0;
    const std::int32_t number = leading_number(s.substr(1), digits);
    if (close != std::string_view::npos && digits > 0 && close == digits + 1 && number > 0) {
      id.number = number;
      put_rest(s.substr(close + 1), id);
      return id;
    }
  }
  {
    std::string provisional;
    char fragment = 0;
    const std::size_t taken = leading_provisional(s, provisional, fragment);
    if (taken > 0) {
      id.provisional = provisional;
      id.fragment = fragment;
      put_rest(s.substr(taken), id);
      return id;
    }
  }
  std::size_t digits = 0;
  const std::int32_t number = leading_number(s, digits);
  if (digits > 0 && number > 0 && (digits == s.size() || is_blank(s[digits]))) {
    id.number = number;
    put_rest(s.substr(digits), id);
    return id;
  }
  id.proper = proper_name(s);
  return id;
}

bool same_proper(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (to_upper(x[k]) != to_upper(y[k])) return false;
  }
  return true;
}

// Completes `id` with what `more` has and `id` lacks.
void complete(ObjectIdentity& id, const ObjectIdentity& more) {
  if (id.number == 0) id.number = more.number;
  if (id.orbit_type == 0) id.orbit_type = more.orbit_type;
  if (id.fragment == 0) id.fragment = more.fragment;
  if (id.provisional.empty()) id.provisional = more.provisional;
  if (id.proper.empty()) id.proper = more.proper;
}

}  // namespace

ObjectName parse_object_name(std::string_view text) {
  ObjectName name;
  const std::string_view s = trim(text);
  name.text.assign(s);
  name.parts = parse_parts(s);
  return name;
}

ObjectIdentity asteroid_identity(std::string_view designation, std::string_view readable_name) {
  ObjectIdentity id;
  const Designation d = unpack_asteroid_designation(designation);
  id.number = d.number;
  id.provisional.assign(d.provisional());
  ObjectIdentity readable = parse_parts(trim(readable_name));
  readable.orbit_type = 0;
  readable.fragment = 0;
  complete(id, readable);
  return id;
}

ObjectIdentity comet_identity(std::string_view designation, std::string_view readable_name) {
  std::string columns(designation.substr(0, 12));
  columns.resize(12, ' ');
  ObjectIdentity id;
  const char type = columns[4];
  const Designation d = unpack_comet_designation(std::string_view(columns).substr(0, 4), type,
                                                 std::string_view(columns).substr(5, 7));
  id.number = d.number;
  if (is_orbit_type(type)) id.orbit_type = type;
  if (d.provisional_size > 0) {
    const ObjectIdentity provisional = parse_parts(d.provisional());
    id.provisional = provisional.provisional;
    id.fragment = provisional.fragment;
  } else if (columns.substr(5, 6) == "      " && is_lower(columns[11])) {
    id.fragment = to_upper(columns[11]);  // a numbered comet's fragment: `0073P      t`
  }
  complete(id, parse_parts(trim(readable_name)));
  return id;
}

bool object_name_matches(const ObjectName& name, const ObjectIdentity& record) {
  const ObjectIdentity& n = name.parts;
  if (n.number != 0) {
    if (record.number != n.number || record.orbit_type != n.orbit_type ||
        record.fragment != n.fragment) {
      return false;
    }
    if (!n.provisional.empty() && !record.provisional.empty() &&
        n.provisional != record.provisional) {
      return false;
    }
  } else if (!n.provisional.empty()) {
    if (record.provisional != n.provisional || record.fragment != n.fragment ||
        (n.orbit_type != 0 && record.orbit_type != n.orbit_type)) {
      return false;
    }
  } else if (n.proper.empty()) {
    return false;  // an empty name
  } else {
    return same_proper(n.proper, record.proper);
  }
  return n.proper.empty() || record.proper.empty() || same_proper(n.proper, record.proper);
}

}  // namespace orbsieve
