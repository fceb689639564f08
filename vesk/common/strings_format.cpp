// The library's compact formatter. It knows only the conversions the library
// uses, adds %t for four-character codes, and never writes past the size it
// is given.
#include "vesk/common/strings.h"

#include <cstdint>

namespace {

// Numbers need at most eleven characters; a wider field only adds padding
// the caller never asked for, so widths are held to this.
constexpr int kMaxWidth = 10;

// Collects produced characters; without a destination it only counts.
class Sink {
  public:
    Sink(char* dst, int32_t size) : dst_(dst) {
        if (size > 0)
            limit_ = size - 1;
        else if (dst)
            limit_ = 0; // no room even for the NUL
        else
            limit_ = INT32_MAX; // a null destination with size 0 measures everything
    }

    void put(char c) {
        if (produced_ >= limit_) return;
        if (dst_) dst_[produced_] = c;
        ++produced_;
    }
    void put_repeated(char c, int n) {
        for (int i = 0; i < n; ++i) put(c);
    }
    void put_text(const char* text) {
        if (!text) return;
        while (*text && produced_ < limit_) put(*text++);
    }
    void finish(int32_t size) {
        if (dst_ && size > 0) dst_[produced_] = '\0';
    }
    int32_t produced() const { return produced_; }

  private:
    char* dst_;
    int32_t limit_;
    int32_t produced_ = 0;
};

struct Field {
    bool zero = false;
    int width = 0;
};

// Writes the digits of value in the given base, most significant first,
// and returns how many there are.
int digits_of(uint32_t value, uint32_t base, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    char reversed[32];
    int n = 0;
    do {
        reversed[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

// A number with its sign and padding: zero padding goes between the sign and
// the digits, space padding in front of the sign.
void put_number(Sink& sink, const Field& field, bool negative, uint32_t magnitude, uint32_t base) {
    char digits[32];
    int n = digits_of(magnitude, base, digits);
    int used = n + (negative ? 1 : 0);
    int pad = field.width > used ? field.width - used : 0;
    if (field.zero) {
        if (negative) sink.put('-');
        sink.put_repeated('0', pad);
    } else {
        sink.put_repeated(' ', pad);
        if (negative) sink.put('-');
    }
    for (int i = 0; i < n; ++i) sink.put(digits[i]);
}

void put_signed(Sink& sink, const Field& field, int32_t value) {
    bool negative = value < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    put_number(sink, field, negative, magnitude, 10);
}

// Small values are resource-style numbers and print as "$" and three hex
// digits; everything else prints as its four characters.
void put_fourcc(Sink& sink, uint32_t value) {
    if (value <= 0xFFF) {
        static const char kHex[] = "0123456789ABCDEF";
        sink.put('$');
        sink.put(kHex[(value >> 8) & 0xF]);
        sink.put(kHex[(value >> 4) & 0xF]);
        sink.put(kHex[value & 0xF]);
        return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((value >> shift) & 0xFF);
        sink.put(c == '\0' ? ' ' : c);
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the optional width after a percent sign; returns the position of
// the conversion character.
const char* read_field(const char* p, Field* field) {
    if (*p == '0') {
        field->zero = true;
        ++p;
    }
    while (is_digit(*p)) {
        if (field->width <= kMaxWidth) field->width = field->width * 10 + (*p - '0');
        ++p;
    }
    if (field->width > kMaxWidth) field->width = kMaxWidth;
    return p;
}

} // namespace

int16_t STR_VPrintf(char* dst, int32_t size, const char* format, FmtArgs args) {
    Sink sink(dst, size);
    size_t next = 0;
    // Every conversion consumes one slot; missing slots read as 0 (a null text).
    auto take = [&]() -> uintptr_t { return next < args.size() ? args[next++] : 0; };

    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            sink.put(*p++);
            continue;
        }
        Field field;
        const char* conv = read_field(p + 1, &field);
        const char* after = nullptr;
        switch (conv[0]) {
        case '%':
            sink.put('%');
            after = conv + 1;
            break;
        case 's':
            sink.put_text(reinterpret_cast<const char*>(take()));
            after = conv + 1;
            break;
        case 't':
            put_fourcc(sink, static_cast<uint32_t>(take()));
            after = conv + 1;
            break;
        case 'c':
            sink.put(static_cast<char>(take() & 0xFF));
            after = conv + 1;
            break;
        case 'd':
            put_signed(sink, field, static_cast<int32_t>(static_cast<uint32_t>(take())));
            after = conv + 1;
            break;
        case 'l':
            if (conv[1] == 'd') {
                put_signed(sink, field, static_cast<int32_t>(static_cast<uint32_t>(take())));
                after = conv + 2;
            } else if (conv[1] == 'x') {
                put_number(sink, field, false, static_cast<uint32_t>(take()), 16);
                after = conv + 2;
            }
            break;
        case 'h':
            if (conv[1] == 'd') {
                put_signed(sink, field, static_cast<int16_t>(static_cast<uint16_t>(take())));
                after = conv + 2;
            } else if (conv[1] == 'x') {
                // The 16-bit value is widened with its sign before printing.
                int32_t wide = static_cast<int16_t>(static_cast<uint16_t>(take()));
                put_number(sink, field, false, static_cast<uint32_t>(wide), 16);
                after = conv + 2;
            }
            break;
        default:
            break;
        }
        if (after) {
            p = after;
        } else {
            // Not a conversion: the percent sign stands for itself and what
            // follows is ordinary text.
            sink.put('%');
            ++p;
        }
    }
    sink.finish(size);
    int32_t produced = sink.produced();
    return static_cast<int16_t>(produced > INT16_MAX ? INT16_MAX : produced);
}
