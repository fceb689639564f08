// Text and number helpers of the library: bounded copies, comparisons with
// the handheld's rules, and the compact formatter with %t for FourCCs.
// Text is 8-bit Windows-1252 and NUL-terminated; lengths are 16-bit signed.
// A null source text reads as empty. Nothing here allocates.
#pragma once

#include "vesk/common/vesk_types.h"

#include <span>

// The length of text (0 for null), held to 32767.
int16_t STR_Length(const char* text);
// Copies source with its NUL; the ranges may overlap. Returns dst.
char* STR_Copy(char* dst, const char* src);
// Appends src to dst. Returns dst.
char* STR_Cat(char* dst, const char* src);
// Copies at most size - 1 characters and a NUL (size 1: only a NUL; size 0
// or less writes nothing, as there is no room); returns the number copied.
// A null dst returns min(length, size - 1), at least 0. The ranges may overlap.
int16_t STR_CopyN(char* dst, const char* src, int32_t size);
// Appends so that the whole stays within size - 1 characters; returns the
// new length (the old one when it already fills size).
int16_t STR_CatN(char* dst, const char* src, int32_t size);
// -1, 0 or 1, comparing characters as unsigned bytes.
int16_t STR_Compare(const char* a, const char* b);
// At the first difference within n (or where either ends): a's character
// minus b's as signed 8-bit values; 0 when the first n are equal.
int16_t STR_CompareN(const char* a, const char* b, int32_t n);
// As STR_CompareN with a-z counted as A-Z (no other character is folded).
int16_t STR_CompareNoCaseN(const char* a, const char* b, int32_t n);
// Negative, 0 or positive with A-Z counted as a-z; other characters compare
// as unsigned bytes.
int16_t STR_CompareNoCase(const char* a, const char* b);
// Leading spaces, optional sign, digits up to the first non-digit. Values
// beyond 32 bits wrap.
int32_t STR_ToInt(const char* text);
// Up to 8 hex digits; digits (may be null) receives how many were read.
uint32_t STR_HexToInt(const char* text, int16_t* digits);
// Decimal text; returns its length (null dst: only the length). dst needs
// 12 bytes.
int16_t STR_FromInt(char* dst, int32_t value);
// Upper-case hex without leading zeros; returns its length (null dst: only
// the length). dst needs 9 bytes.
int16_t STR_FromHex(char* dst, uint32_t value);
// Decimal text through STR_CopyN; returns the number of characters.
int16_t STR_IntToText(char* dst, int32_t value, int32_t size);

// Format arguments travel in pointer-sized slots, one per conversion: %s
// reads a pointer, %hd and %hx the low 16 bits, %d, %ld and %lx the low 32
// bits, %c the low 8 bits, %t a FourCC. A conversion without a slot reads 0.
using FmtArgs = std::span<const uintptr_t>;

// The formatter. Conversions: %% %s %t %c %d %ld %hd %lx %hx; the numeric
// ones take a width of 1 to 10, zero-padded when it begins with "0". Any
// other character after a percent sign is not a conversion: the percent
// sign is produced as is and what follows is ordinary text.
// Produces at most size - 1 characters and a NUL into dst (nothing at all
// when size is 0 or less); a null dst only counts, and with size 0 measures
// the whole format. Returns the number of characters produced, held to 32767.
int16_t STR_VPrintf(char* dst, int32_t size, const char* format, FmtArgs args);

template <class... A> int16_t STR_Printf(char* dst, int32_t size, const char* format, A... args) {
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return STR_VPrintf(dst, size, format, FmtArgs(slots, sizeof...(A)));
}
