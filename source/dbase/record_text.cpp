// What the records of a data store hold, as bytes and text.
#include "source/dbase/record_text.h"

#include <cstring>

namespace {

// Adding this raises the first and last byte by 3 and turns a '!'..'!' cipher id into a '$'..'$'
// one; subtracting it reverses that. The middle bytes are untouched.
constexpr FourCC kFormsDelta = 0x03000003; // '$' - '!' in the first and last byte

// Reads big-endian, so the bytes 12 34 56 78 give 0x12345678. put_be32 and put_be16 are the
// inverses.
uint32_t get_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t get_be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void put_be16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Copies len characters of src and a NUL into out, cut to outSize - 1.
void copy_cut(char* out, int32_t outSize, const char* src, size_t len) {
    if (out == nullptr || outSize < 1) return;
    size_t n = len < size_t(outSize - 1) ? len : size_t(outSize - 1);
    std::memmove(out, src, n);
    out[n] = '\0';
}

// Appends src to a bounded composition: always counts, copies what fits.
void compose_put(char* out, int32_t outSize, int32_t& pos, const char* src, size_t len) {
    if (out != nullptr && outSize > 0) {
        int32_t room = outSize - 1 - pos;
        if (room > 0) std::memcpy(out + pos, src, len < size_t(room) ? len : size_t(room));
    }
    pos += int32_t(len);
}
void compose_put(char* out, int32_t outSize, int32_t& pos, const char* src) {
    if (src != nullptr) compose_put(out, outSize, pos, src, std::strlen(src));
}
// The NUL goes at pos, or at the last byte when the text overflowed.
void compose_end(char* out, int32_t outSize, int32_t pos) {
    if (out != nullptr && outSize > 0) out[pos < outSize - 1 ? pos : outSize - 1] = '\0';
}

// The tag of label n (1..10): "#L1#".."#L9#", "#LA#"; label 11 means the
// terminator that ends label 10.
void label_tag(int32_t n, char tag[6]) {
    if (n == 11) {
        std::memcpy(tag, "#END#", 6);
        return;
    }
    std::memcpy(tag, "#L?#", 5);
    tag[2] = n == 10 ? 'A' : char('0' + n);
}

// Lowers only ASCII A to Z; bytes at 0x80 and above are left as they are.
char fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); }

// Changes the case of each of the four bytes separately. For example, "xyz3" becomes "XYZ3" when
// upper is set. Digits and '!' never change.
FourCC layout_case(FourCC layout, bool upper) {
    FourCC out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t c = uint8_t(layout >> shift);
        if (upper && c >= 'a' && c <= 'z') c = uint8_t(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
        out |= FourCC(c) << shift;
    }
    return out;
}

} // namespace

// The head layout is: cipherId at 0, icon at 4, flags at 8, password length at 12, pad at 14,
// digest at 16 to 31, and encStatus at 32. Byte 33 is ignored here and written as 0 by
// SAFE_HeadPack. Each four digest bytes are read big-endian and kept as a host-order word, and
// pack reverses this, so stored digests round-trip.
Err SAFE_HeadUnpack(const uint8_t* record, int32_t size, StoreHeader* head) {
    std::memset(head, 0, sizeof *head);
    if (record == nullptr || size < kStoreHeadSize) return errFail;
    head->cipherId = get_be32(record);
    head->icon = get_be32(record + 4);
    head->flags = get_be32(record + 8);
    head->password.length = get_be16(record + 12);
    head->password.pad = get_be16(record + 14);
    for (int w = 0; w < 4; ++w) {
        uint32_t word = get_be32(record + 16 + 4 * w);
        std::memcpy(head->password.digest + 4 * w, &word, 4);
    }
    head->encStatus = record[32];
    return errNone;
}

void SAFE_HeadPack(const StoreHeader* head, uint8_t out[kStoreHeadSize]) {
    put_be32(out, head->cipherId);
    put_be32(out + 4, head->icon);
    put_be32(out + 8, head->flags);
    put_be16(out + 12, head->password.length);
    put_be16(out + 14, head->password.pad);
    for (int w = 0; w < 4; ++w) {
        uint32_t word;
        std::memcpy(&word, head->password.digest + 4 * w, 4);
        put_be32(out + 16 + 4 * w, word);
    }
    out[32] = head->encStatus;
    out[33] = 0;
}

// The stored form has '!' as its first and last byte.
bool SAFE_CipherIdIsStoredForm(FourCC id) { return (id >> 24) == '!' && (id & 0xFF) == '!'; }

// Only '$'..'$' ids change, so '$ab$' becomes '!ab!'. Any other id is returned unchanged.
FourCC SAFE_CipherIdStored(FourCC id) {
    return ((id >> 24) == '$' && (id & 0xFF) == '$') ? id - kFormsDelta : id;
}

// The inverse of SAFE_CipherIdStored: '!ab!' becomes '$ab$', and other ids pass unchanged.
FourCC SAFE_CipherIdFramework(FourCC id) {
    return SAFE_CipherIdIsStoredForm(id) ? id + kFormsDelta : id;
}

// Returns null only when startTag is absent from text; a null or empty startTag starts at the
// text's beginning. A missing end tag takes the rest of the text. For example, "#NM#Bank#BT#x"
// with "#NM#" and "#BT#" gives "Bank" and returns a pointer to "#BT#".
const char* SAFE_TagExtract(int32_t maxLen, const char* text, const char* startTag, char* out,
                            const char* endTag) {
    const char* value = text;
    if (startTag != nullptr && startTag[0] != '\0') {
        const char* at = std::strstr(text, startTag);
        if (at == nullptr) {
            if (out != nullptr && maxLen >= 1) out[0] = '\0';
            return nullptr;
        }
        value = at + std::strlen(startTag);
    }
    const char* end = nullptr;
    if (endTag != nullptr && endTag[0] != '\0') end = std::strstr(value, endTag);
    if (end == nullptr) end = value + std::strlen(value);
    copy_cut(out, maxLen, value, size_t(end - value));
    return end;
}

// The text runs from after the head to the first NUL, or to the record's end when there is no NUL.
// The length is returned before cutting, or -1 when the record is shorter than the head.
int32_t SAFE_HeaderTextFrom(const uint8_t* record, int32_t size, char* out, int32_t outSize) {
    if (record == nullptr || size < kStoreHeadSize) {
        copy_cut(out, outSize, "", 0);
        return -1;
    }
    const uint8_t* text = record + kStoreHeadSize;
    size_t avail = size_t(size - kStoreHeadSize);
    const void* nul = std::memchr(text, 0, avail);
    size_t len = nul != nullptr ? size_t(static_cast<const uint8_t*>(nul) - text) : avail;
    copy_cut(out, outSize, reinterpret_cast<const char*>(text), len);
    return int32_t(len);
}

// Succeeds whenever "#NM#" is present. Without "#BT#", the name is the rest of the text.
Err SAFE_HeaderName(const char* text, char* out, int32_t outSize) {
    return SAFE_TagExtract(outSize, text, "#NM#", out, "#BT#") ? errNone : errFail;
}

Err SAFE_HeaderCaption(const char* text, char* out, int32_t outSize) {
    return SAFE_TagExtract(outSize, text, "#BT#", out, "#FM#") ? errNone : errFail;
}

// The layout is exactly the four characters after "#FM#". Fewer than four fails and leaves out
// empty.
Err SAFE_HeaderLayout(const char* text, char out[kLayoutTagSize]) {
    out[0] = '\0';
    const char* at = std::strstr(text, "#FM#");
    if (at == nullptr) return errFail;
    at += 4;
    if (strnlen(at, 4) < 4) return errFail;
    copy_cut(out, kLayoutTagSize, at, 4);
    return errNone;
}

// Label n runs from its tag to the tag of n + 1, so label 10 runs from "#LA#" to "#END#", or to
// the text's end when "#END#" is missing.
Err SAFE_HeaderLabel(const char* text, int32_t n, char* out, int32_t outSize) {
    if (n < 1 || n > kLabelCount) {
        copy_cut(out, outSize, "", 0);
        return errFail;
    }
    char start[6];
    char end[6];
    label_tag(n, start);
    label_tag(n + 1, end);
    return SAFE_TagExtract(outSize, text, start, out, end) ? errNone : errFail;
}

// rest follows the caption directly, with no tag of its own. The returned length is counted in
// full even when out was too small.
int32_t SAFE_HeaderComposeName(char* out, int32_t outSize, const char* name, const char* caption,
                               const char* rest) {
    int32_t pos = 0;
    compose_put(out, outSize, pos, "#NM#");
    compose_put(out, outSize, pos, name);
    compose_put(out, outSize, pos, "#BT#");
    compose_put(out, outSize, pos, caption);
    compose_put(out, outSize, pos, rest);
    compose_end(out, outSize, pos);
    return pos;
}

// Without "#FM#", this returns the empty string at the text's end, never null.
const char* SAFE_HeaderRest(const char* text) {
    const char* at = std::strstr(text, "#FM#");
    return at != nullptr ? at : text + std::strlen(text);
}

// Keeps oldText through "#FM#" and its layout and drops everything after it, old labels included.
// Null labels count as empty. Returns -1 when "#FM#" is missing or its layout is shorter than four
// characters.
int32_t SAFE_HeaderComposeLabels(char* out, int32_t outSize, const char* oldText,
                                 const char* const labels[kLabelCount]) {
    const char* at = std::strstr(oldText, "#FM#");
    if (at == nullptr || strnlen(at + 4, 4) < 4) return -1;
    // The four tag characters plus the four layout characters give the 8.
    size_t prefix = size_t(at + 8 - oldText);
    // The prefix may overlap out when a caller composes in place; it is
    // copied first and with memmove.
    int32_t pos = 0;
    if (out != nullptr && outSize > 0) {
        size_t n = prefix < size_t(outSize - 1) ? prefix : size_t(outSize - 1);
        std::memmove(out, oldText, n);
    }
    // pos is set to the whole prefix length even when the copy was cut, so the returned length is
    // the full one.
    pos = int32_t(prefix);
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        char tag[6];
        label_tag(n, tag);
        compose_put(out, outSize, pos, tag);
        compose_put(out, outSize, pos, labels[n - 1]);
    }
    compose_end(out, outSize, pos);
    return pos;
}

// A page layout has '!' as its first byte.
bool SAFE_LayoutIsPage(FourCC layout) { return (layout >> 24) == '!'; }

// For example, "xyz7" has 7 fields and "xyzA" or "xyza" has 10. Any other last character gives 0.
int32_t SAFE_LayoutFieldCount(FourCC layout) {
    uint8_t last = uint8_t(layout);
    if (last >= '1' && last <= '9') return last - '0';
    if (last == 'A' || last == 'a') return 10;
    return 0;
}

// The editable form is the layout in upper case and the read-only form is the same layout in lower
// case.
void SAFE_LayoutForms(FourCC layout, FourCC* editable, FourCC* readOnly) {
    if (editable != nullptr) *editable = layout_case(layout, true);
    if (readOnly != nullptr) *readOnly = layout_case(layout, false);
}

// The first four characters, read big-endian as a FourCC; fewer than four characters give 0.
FourCC SAFE_LayoutFromText(const char* text) {
    if (text == nullptr || strnlen(text, 4) < 4) return 0;
    return get_be32(reinterpret_cast<const uint8_t*>(text));
}

// Splits at each NUL. A last string with no NUL ends at the record's end. Strings past the end get
// {size, 0}. For example, "ab\0\0c" with size 5 gives {0,2}, {3,0}, {4,1} and then {5,0} for the
// rest, and returns 3.
int32_t SAFE_EntrySpans(const uint8_t* record, int32_t size, EntrySpan spans[kEntryStrings]) {
    int32_t pos = 0;
    int32_t found = 0;
    if (record == nullptr || size < 0) size = 0;
    for (int32_t i = 0; i < kEntryStrings; ++i) {
        if (pos >= size) {
            spans[i] = {size, 0};
            continue;
        }
        const void* nul = std::memchr(record + pos, 0, size_t(size - pos));
        int32_t end = nul != nullptr ? int32_t(static_cast<const uint8_t*>(nul) - record) : size;
        spans[i] = {pos, end - pos};
        pos = end + 1;
        ++found;
    }
    return found;
}

// Returns the string's length before cutting, or -1 with an empty out for n outside 0..10. A
// zero-length span copies from "", so the record is never read at all.
int32_t SAFE_EntryField(const uint8_t* record, int32_t size, int32_t n, char* out,
                        int32_t outSize) {
    if (n < 0 || n >= kEntryStrings) {
        copy_cut(out, outSize, "", 0);
        return -1;
    }
    EntrySpan spans[kEntryStrings];
    SAFE_EntrySpans(record, size, spans);
    const char* src = spans[n].length > 0 ? reinterpret_cast<const char*>(record) + spans[n].offset
                                          : "";
    copy_cut(out, outSize, src, size_t(spans[n].length));
    return spans[n].length;
}

// Each string counts its length plus one NUL, and null counts as empty, so eleven empty strings
// need 11 bytes.
int32_t SAFE_EntrySize(const char* const strings[kEntryStrings]) {
    int32_t total = 0;
    for (int32_t i = 0; i < kEntryStrings; ++i)
        total += (strings[i] != nullptr ? int32_t(std::strlen(strings[i])) : 0) + 1;
    return total;
}

int32_t SAFE_EntryCompose(const char* const strings[kEntryStrings], uint8_t* out,
                          int32_t outSize) {
    int32_t total = SAFE_EntrySize(strings);
    // Refuses with -1 and writes nothing when out is too small for the whole entry.
    if (out == nullptr || outSize < total) return -1;
    int32_t pos = 0;
    for (int32_t i = 0; i < kEntryStrings; ++i) {
        size_t len = strings[i] != nullptr ? std::strlen(strings[i]) : 0;
        if (len > 0) std::memcpy(out + pos, strings[i], len);
        pos += int32_t(len);
        out[pos++] = 0;
    }
    return total;
}

// Each '#' becomes a NUL, and missing strings are padded with NULs. For example, "a#b" has 1 hash,
// so 9 are missing, and the total is 3 + 1 + 9 = 13. With more than ten hashes the extra strings
// are kept, but the eleven-span readers ignore them. A null out only returns the size.
int32_t SAFE_EntryFromHashText(const char* text, uint8_t* out, int32_t outSize) {
    size_t len = std::strlen(text);
    int32_t hashes = 0;
    for (size_t i = 0; i < len; ++i) hashes += text[i] == '#';
    int32_t missing = hashes < kEntryStrings - 1 ? kEntryStrings - 1 - hashes : 0;
    int32_t total = int32_t(len) + 1 + missing;
    if (out == nullptr) return total;
    if (outSize < total) return -1;
    for (size_t i = 0; i < len; ++i) out[i] = text[i] == '#' ? 0 : uint8_t(text[i]);
    std::memset(out + len, 0, size_t(1 + missing));
    return total;
}

// The title and its NUL are followed by kEntryStrings more NULs, so title "x" gives 1 + 1 + 11 =
// 13 bytes.
int32_t SAFE_EntryNewEmpty(const char* title, uint8_t* out, int32_t outSize) {
    size_t len = title != nullptr ? std::strlen(title) : 0;
    int32_t total = int32_t(len) + 1 + kEntryStrings;
    if (out == nullptr) return total;
    if (outSize < total) return -1;
    if (len > 0) std::memcpy(out, title, len);
    std::memset(out + len, 0, size_t(1 + kEntryStrings));
    return total;
}

// Compares only the titles, up to their first NUL, with ASCII case folded. When one title is a
// prefix of the other, the shorter sorts first, so "Bank" comes before "bank2".
int16_t SAFE_EntryCompare(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize) {
    const void* an = a != nullptr && aSize > 0 ? std::memchr(a, 0, size_t(aSize)) : nullptr;
    const void* bn = b != nullptr && bSize > 0 ? std::memchr(b, 0, size_t(bSize)) : nullptr;
    int32_t aLen = an ? int32_t(static_cast<const uint8_t*>(an) - a) : (aSize > 0 ? aSize : 0);
    int32_t bLen = bn ? int32_t(static_cast<const uint8_t*>(bn) - b) : (bSize > 0 ? bSize : 0);
    int32_t n = aLen < bLen ? aLen : bLen;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t ca = uint8_t(fold(a[i]));
        uint8_t cb = uint8_t(fold(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}
