// Bounded copies, comparisons and number conversions with the handheld's
// rules, so that text sorts and compares the same on every platform.
#include "vesk/common/strings.h"

#include <cstring>

namespace {

// Null reads as empty text; every function below relies on this.
size_t length_of(const char* text) { return text ? std::strlen(text) : 0; }

// Lengths past 32767 report as 32767 instead of wrapping negative in 16 bits.
int16_t clamp16(size_t n) { return static_cast<int16_t>(n > INT16_MAX ? INT16_MAX : n); }

// Only the ASCII letters fold; accented letters keep their code.
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
unsigned char lower_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The handheld compares bounded runs as signed 8-bit characters.
int16_t signed_difference(char a, char b) {
    // Through int8_t, bytes 0x80 to 0xFF become negative, so an accented letter sorts before 'a'.
    return static_cast<int16_t>(static_cast<int8_t>(a) - static_cast<int8_t>(b));
}

// Stops at the first folded difference or at a's NUL; a shorter b differs there, because its NUL
// meets a non-NUL, so neither text is read past its end. An n of 0 or less returns 0. Example:
// "abc" against "abd" gives 0 with n 2 and 'c' - 'd' = -1 with n 3.
template <class Fold> int16_t compare_bounded(const char* a, const char* b, int32_t n, Fold fold) {
    a = a ? a : "";
    b = b ? b : "";
    for (int32_t i = 0; i < n; ++i) {
        char ca = fold(a[i]);
        char cb = fold(b[i]);
        if (ca != cb || ca == '\0') return signed_difference(ca, cb);
    }
    return 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

int16_t STR_Length(const char* text) { return clamp16(length_of(text)); }

char* STR_Copy(char* dst, const char* src) {
    // One more than the length moves the NUL too; memmove allows the ranges to overlap.
    std::memmove(dst, src ? src : "", length_of(src) + 1);
    return dst;
}

char* STR_Cat(char* dst, const char* src) {
    // dst must be non-null text; src and its NUL land on dst's NUL.
    std::memmove(dst + std::strlen(dst), src ? src : "", length_of(src) + 1);
    return dst;
}

int16_t STR_CopyN(char* dst, const char* src, int32_t size) {
    // One byte is kept for the NUL. Example: size 4 and "hello" copy "hel" and return 3.
    size_t room = size > 1 ? static_cast<size_t>(size - 1) : 0;
    size_t n = length_of(src);
    if (n > room) n = room;
    // A null dst or a size of 0 or less writes nothing, yet the count is still returned for
    // measuring.
    if (dst && size > 0) {
        if (n > 0) std::memmove(dst, src, n);
        dst[n] = '\0';
    }
    return clamp16(n);
}

int16_t STR_CatN(char* dst, const char* src, int32_t size) {
    size_t old = std::strlen(dst);
    // size - 1 is computed only after size > 0 is known, so it cannot wrap.
    if (size <= 0 || old >= static_cast<size_t>(size) - 1) return clamp16(old);
    size_t n = length_of(src);
    // Example: dst "abc", size 5, src "xyz" leaves room 1, giving "abcx" and 4.
    size_t room = static_cast<size_t>(size) - 1 - old;
    if (n > room) n = room;
    std::memmove(dst + old, src, n);
    dst[old + n] = '\0';
    return clamp16(old + n);
}

int16_t STR_Compare(const char* a, const char* b) {
    int r = std::strcmp(a ? a : "", b ? b : "");
    return static_cast<int16_t>(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

int16_t STR_CompareN(const char* a, const char* b, int32_t n) {
    return compare_bounded(a, b, n, [](char c) { return c; });
}

int16_t STR_CompareNoCaseN(const char* a, const char* b, int32_t n) {
    return compare_bounded(a, b, n, upper_ascii);
}

// Unlike STR_CompareNoCaseN, this folds to lower case, compares unsigned bytes and runs to the
// first NUL with no bound.
int16_t STR_CompareNoCase(const char* a, const char* b) {
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++pa, ++pb) {
        int ca = lower_ascii(*pa);
        int cb = lower_ascii(*pb);
        if (ca != cb || ca == 0) return static_cast<int16_t>(ca - cb);
    }
}

int32_t STR_ToInt(const char* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Unsigned arithmetic so that oversized input wraps instead of overflowing.
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
    // Unsigned negation wraps instead of overflowing; "4294967297" gives 1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t STR_HexToInt(const char* text, int16_t* digits) {
    uint32_t value = 0;
    int16_t n = 0;
    if (text) {
        // Eight digits fill 32 bits, so a ninth is never read. Example: "1A2g" gives 0x1A2 and
        // digits 3.
        for (; n < 8; ++n) {
            int v = hex_value(text[n]);
            if (v < 0) break;
            value = (value << 4) | static_cast<uint32_t>(v);
        }
    }
    if (digits) *digits = n;
    return value;
}

int16_t STR_FromInt(char* dst, int32_t value) {
    char text[12];
    // A null dst formats into the local buffer, so only the length reaches the caller.
    return static_cast<int16_t>(STR_Printf(dst ? dst : text, sizeof text, "%ld", value));
}

int16_t STR_FromHex(char* dst, uint32_t value) {
    char text[9];
    return static_cast<int16_t>(STR_Printf(dst ? dst : text, sizeof text, "%lx", value));
}

int16_t STR_IntToText(char* dst, int32_t value, int32_t size) {
    char text[12];
    // Formatting in full first leaves STR_CopyN alone to decide how much fits.
    STR_FromInt(text, value);
    return STR_CopyN(dst, text, size);
}
