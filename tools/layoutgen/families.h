// The record view's layout forms, described once per family and expanded
// here for every layout tag: the editable form under the tag in upper case
// and the read-only form under the tag in lower case. The result is
// resource source text (the form language of resources/README.md).
#pragma once

#include <stdexcept>
#include <string>

namespace layoutgen {

// A tag that names no layout of a known family, or whose field count does
// not fit its family.
class LayoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The field count that the tag's last character gives: '1'..'9', 'A' or
// 'a' for ten; PASS and ADDR have four. Throws LayoutError.
int field_count(const std::string& tag);

// The source text of one form of the tag's pair: editable (the tag in upper
// case) or read-only (lower case). Throws LayoutError for an unknown tag.
std::string form_source(const std::string& tag, bool editable);

// The tag of the editable or the read-only form (A-Z and a-z swapped only).
std::string form_tag(const std::string& tag, bool editable);

} // namespace layoutgen
