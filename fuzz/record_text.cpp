// Fuzzes the readers of a store's record texts. The input is read as record
// 0 (head and header text), as an entry record, as a hash-separated entry
// line, as two entries to compare, and as the fields text that "Alle Felder
// einfügen" takes from the clipboard. Every copy must stay inside its
// buffer and within the sizes promised; texts written by the composers must
// read back as what went in wherever the format can carry it.
#include "fuzz/fuzz_home.h"
#include "source/dbase/record_text.h"
#include "source/safe/safe_clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using fuzz::check;

namespace {

constexpr int32_t kSmall = 7; // an output buffer that cuts most values

void check_cut(const char* out, int32_t outSize) { check(strnlen(out, size_t(outSize)) < size_t(outSize)); }

void read_head(const uint8_t* data, int32_t size) {
    StoreHeader head;
    const Err err = SAFE_HeadUnpack(data, size, &head);
    check((err == errNone) == (size >= kStoreHeadSize));
    if (err == errNone) {
        uint8_t packed[kStoreHeadSize];
        SAFE_HeadPack(&head, packed);
        check(std::memcmp(packed, data, kStoreHeadPacked) == 0 && packed[33] == 0);
    }
    char small[kSmall];
    const int32_t full = SAFE_HeaderTextFrom(data, size, small, sizeof small);
    check(full == (size < kStoreHeadSize ? -1 : int32_t(strnlen(reinterpret_cast<const char*>(data) + kStoreHeadSize, size_t(size - kStoreHeadSize)))));
    check(std::strlen(small) == size_t(full < 0 ? 0 : std::min(full, kSmall - 1)));
}

// The labels of a composed text read back, when neither the labels nor the
// kept prefix hold anything the readers would take for a tag.
void check_labels(const std::string& text) {
    std::vector<std::string> labels(kLabelCount);
    const char* ptrs[kLabelCount];
    for (int n = 0; n < kLabelCount; ++n) {
        char value[40];
        SAFE_HeaderLabel(text.c_str(), n + 1, value, sizeof value);
        check_cut(value, sizeof value);
        labels[size_t(n)] = value;
        for (char& c : labels[size_t(n)])
            if (c == '#') c = '+';
        ptrs[n] = labels[size_t(n)].c_str();
    }
    char layout[kLayoutTagSize];
    const bool hasLayout = SAFE_HeaderLayout(text.c_str(), layout) == errNone;
    const int32_t need = SAFE_HeaderComposeLabels(nullptr, 0, text.c_str(), ptrs);
    check((need >= 0) == hasLayout);
    if (need < 0) return;
    std::string out(size_t(need) + 1, '\xAA');
    check(SAFE_HeaderComposeLabels(out.data(), need + 1, text.c_str(), ptrs) == need);
    check(out[size_t(need)] == '\0' && std::strlen(out.c_str()) == size_t(need));
    const size_t fm = text.find("#FM#");
    const std::string prefix = text.substr(0, fm + 8);
    check(out.compare(0, prefix.size(), prefix) == 0);
    if (prefix.find("#L") != std::string::npos || prefix.find("#END#") != std::string::npos) return;
    // The format cannot escape: a label that is a tag's name ("L7", "END")
    // forms that tag with the '#' of its neighbours and is read back from
    // there. Such labels are not taken for a round trip.
    for (const std::string& label : labels)
        if (label == "END" || (label.size() == 2 && label[0] == 'L' && (std::isdigit(uint8_t(label[1])) || label[1] == 'A')))
            return;
    for (int n = 0; n < kLabelCount; ++n) {
        char again[40];
        check(SAFE_HeaderLabel(out.c_str(), n + 1, again, sizeof again) == errNone);
        check(labels[size_t(n)] == again);
    }
}

void read_header_text(const std::string& text) {
    char name[kSmall], caption[kSmall], layout[kLayoutTagSize];
    const bool hasName = SAFE_HeaderName(text.c_str(), name, sizeof name) == errNone;
    check(hasName == (text.find("#NM#") != std::string::npos));
    check(hasName || name[0] == '\0');
    check_cut(name, sizeof name);
    SAFE_HeaderCaption(text.c_str(), caption, sizeof caption);
    check_cut(caption, sizeof caption);
    if (SAFE_HeaderLayout(text.c_str(), layout) == errNone) check(std::strlen(layout) == 4);
    char label[kSmall];
    check(SAFE_HeaderLabel(text.c_str(), 0, label, sizeof label) != errNone && label[0] == '\0');
    check(SAFE_HeaderLabel(text.c_str(), kLabelCount + 1, label, sizeof label) != errNone);

    // A new name and caption in front of the kept rest.
    const char* rest = SAFE_HeaderRest(text.c_str());
    check(rest >= text.c_str() && rest <= text.c_str() + text.size());
    const int32_t need = SAFE_HeaderComposeName(nullptr, 0, "Neu", "Knopf", rest);
    check(need == int32_t(std::strlen("#NM#Neu#BT#Knopf") + std::strlen(rest)));
    char cut[kSmall];
    check(SAFE_HeaderComposeName(cut, sizeof cut, "Neu", "Knopf", rest) == need);
    check(std::strlen(cut) == size_t(kSmall - 1));
    std::string whole(size_t(need) + 1, '\0');
    SAFE_HeaderComposeName(whole.data(), need + 1, "Neu", "Knopf", rest);
    whole.resize(size_t(need));
    char again[16];
    check(SAFE_HeaderName(whole.c_str(), again, sizeof again) == errNone && std::strcmp(again, "Neu") == 0);
    check(SAFE_HeaderCaption(whole.c_str(), again, sizeof again) == errNone);
    check(std::strcmp(again, "Knopf") == 0);
    check_labels(text);
}

void read_entry(const uint8_t* data, int32_t size) {
    EntrySpan spans[kEntryStrings];
    const int32_t present = SAFE_EntrySpans(data, size, spans);
    check(present >= 0 && present <= kEntryStrings);
    int32_t after = 0;
    for (int32_t n = 0; n < kEntryStrings; ++n) {
        const EntrySpan& s = spans[n];
        check(s.length >= 0 && s.offset >= 0 && s.offset + s.length <= size);
        if (n < present) {
            check(s.offset == after);
            check(std::memchr(data + s.offset, 0, size_t(s.length)) == nullptr);
            after = s.offset + s.length + 1;
        } else {
            check(s.length == 0);
        }
        char small[kSmall];
        const int32_t full = SAFE_EntryField(data, size, n, small, sizeof small);
        check(full == s.length);
        check(std::strlen(small) == size_t(std::min(full, kSmall - 1)));
        check(std::memcmp(small, data + s.offset, std::strlen(small)) == 0);
    }
    char out[kSmall];
    check(SAFE_EntryField(data, size, kEntryStrings, out, sizeof out) == -1);
}

void read_hash_line(const std::string& line) {
    const int32_t need = SAFE_EntryFromHashText(line.c_str(), nullptr, 0);
    const size_t hashes = size_t(std::count(line.begin(), line.end(), '#'));
    check(need == int32_t(line.size() + 1 + (hashes < 10 ? 10 - hashes : 0)));
    std::vector<uint8_t> record(static_cast<size_t>(need));
    check(SAFE_EntryFromHashText(line.c_str(), record.data(), need - 1) == -1);
    check(SAFE_EntryFromHashText(line.c_str(), record.data(), need) == need);
    // Every '#' a NUL, the line's own NUL, and the strings it lacks empty.
    std::string expected = line;
    std::replace(expected.begin(), expected.end(), '#', '\0');
    expected.append(1 + (hashes < 10 ? 10 - hashes : 0), '\0');
    check(std::memcmp(record.data(), expected.data(), expected.size()) == 0);
    EntrySpan spans[kEntryStrings];
    check(SAFE_EntrySpans(record.data(), need, spans) == kEntryStrings);
}

int sign(int v) { return (v > 0) - (v < 0); }

void compare_entries(const uint8_t* data, int32_t size) {
    const int32_t half = size / 2;
    const uint8_t* a = data;
    const uint8_t* b = data + half;
    const int32_t bSize = size - half;
    check(SAFE_EntryCompare(a, half, a, half) == 0);
    check(sign(SAFE_EntryCompare(a, half, b, bSize)) == -sign(SAFE_EntryCompare(b, bSize, a, half)));
}

// The fields text: whatever is read gives at most ten values; ten values
// without quotes and NULs come back unchanged from the text they build.
void read_fields_text(const std::string& text) {
    std::string fields[10];
    const int count = SAFE_FieldsTextParse(text, fields);
    check(count >= 0 && count <= 10);
    for (int i = count; i < 10; ++i) check(fields[i].empty());
    for (int i = 0; i < count; ++i) check(fields[i].size() <= text.size());

    std::string values[10];
    const char* ptrs[10];
    size_t from = 0;
    for (int i = 0; i < 10; ++i) {
        const size_t end = std::min(text.size(), from + text.size() / 10 + 1);
        for (size_t k = from; k < end; ++k)
            if (text[k] != '"' && text[k] != '\0') values[i] += text[k];
        from = end;
        ptrs[i] = values[i].c_str();
    }
    const std::string built = SAFE_FieldsTextBuild(ptrs);
    std::string again[10];
    check(SAFE_FieldsTextParse(built, again) == 10);
    for (int i = 0; i < 10; ++i) check(again[i] == values[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    const int32_t n = int32_t(size);
    read_head(data, n);
    read_entry(data, n);
    compare_entries(data, n);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.substr(0, bytes.find('\0'));
    read_header_text(text);
    read_hash_line(text);
    read_fields_text(bytes);
    return 0;
}
