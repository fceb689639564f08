// Basic types shared by every layer of the library and the application:
// error codes, four-character codes, rectangles and tag lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// A 16-bit error code; 0 is success. The high byte names the module family
// (see errors.h); callers look only at the low 16 bits.
using Err = uint16_t;

// Four 8-bit characters, the first in the most significant byte.
using FourCC = uint32_t;

constexpr FourCC FCC(const char (&s)[5]) {
    return (static_cast<FourCC>(static_cast<uint8_t>(s[0])) << 24) |
           (static_cast<FourCC>(static_cast<uint8_t>(s[1])) << 16) |
           (static_cast<FourCC>(static_cast<uint8_t>(s[2])) << 8) |
           static_cast<FourCC>(static_cast<uint8_t>(s[3]));
}

// Left, top, width, height.
struct Rect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// Converts a value that travels in a pointer-sized slot (a tag value, a
// format argument, callback data). Integers are sign- or zero-extended as
// their type says; pointers keep their address.
template <class V> constexpr uintptr_t vesk_slot(V v) {
    using D = std::decay_t<V>;
    if constexpr (std::is_pointer_v<D> || std::is_function_v<std::remove_pointer_t<D>>) {
        return reinterpret_cast<uintptr_t>(v);
    } else if constexpr (std::is_null_pointer_v<D>) {
        return 0;
    } else if constexpr (std::is_enum_v<D>) {
        return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<std::underlying_type_t<D>>(v)));
    } else if constexpr (std::is_signed_v<D>) {
        return static_cast<uintptr_t>(static_cast<intptr_t>(v));
    } else {
        return static_cast<uintptr_t>(v);
    }
}

// One (tag, value) pair of a tag list. The value slot is pointer-sized so it
// can carry a number, a FourCC, a text or a callback.
struct Tag {
    uint32_t tag;
    uintptr_t value;
    constexpr Tag(uint32_t t) : tag(t), value(0) {}
    template <class V> constexpr Tag(uint32_t t, V v) : tag(t), value(vesk_slot(v)) {}
};

// A trailing run of tags. The terminating tag 0 is implicit; a 0 tag inside
// the list still ends it.
using TagList = std::initializer_list<Tag>;

// Writes "<operation>: Bad parameters (non-longword aligned tag?)" on the
// debug channel REPO (standard error until debug output is started) and
// returns the given family's bad-parameter code.
Err TAG_BadParams(const char* operation, Err code);

// Installed by the debug module so that bad-tag lines reach REPO; null
// restores the standard-error fallback.
using TagReportFn = void (*)(const char* line);
void TAG_SetReporter(TagReportFn fn);
