// Text and number helpers of the library: bounded copies, comparisons with
// the handheld's rules, and the compact formatter with %t for FourCCs.
// Text is 8-bit Windows-1252 and NUL-terminated; lengths are 16-bit signed.
#pragma once

#include "vesk/common/vesk_types.h"

#include <span>

int16_t STR_Length(const char* text);
// Copies source with its NUL; the ranges may overlap.
char* STR_Copy(char* dst, const char* src);
char* STR_Cat(char* dst, const char* src);
// Copies at most size - 1 characters and a NUL (size 1 or less: only a NUL);
// returns the number copied. A null dst returns min(length, size - 1).
int16_t STR_CopyN(char* dst, const char* src, int32_t size);
// Appends so that the whole stays within size - 1 characters; returns the
// new length (the old one when it already fills size).
int16_t STR_CatN(char* dst, const char* src, int32_t size);
// -1, 0 or 1, comparing characters as unsigned bytes.
int16_t STR_Compare(const char* a, const char* b);
// At the first difference within n (or where either ends): a's character
// minus b's as signed 8-bit values; 0 when the first n are equal.
int16_t STR_CompareN(const char* a, const char* b, int32_t n);
// As STR_CompareN with a-z counted as A-Z.
int16_t STR_CompareNoCaseN(const char* a, const char* b, int32_t n);
// Negative, 0 or positive with A-Z counted as a-z.
int16_t STR_CompareNoCase(const char* a, const char* b);
// Leading spaces, optional sign, digits up to the first non-digit.
int32_t STR_ToInt(const char* text);
// Up to 8 hex digits; digits (may be null) receives how many were read.
uint32_t STR_HexToInt(const char* text, int16_t* digits);
// Decimal text; returns its length (null dst: only the length).
int16_t STR_FromInt(char* dst, int32_t value);
// Upper-case hex without leading zeros; returns its length.
int16_t STR_FromHex(char* dst, uint32_t value);
// Decimal text through STR_CopyN; returns the number of characters.
int16_t STR_IntToText(char* dst, int32_t value, int32_t size);

// Format arguments travel in pointer-sized slots, one per conversion: %s
// reads a pointer, %hd the low 16 bits, %d the low 32 bits.
using FmtArgs = std::span<const uintptr_t>;

// The formatter. Produces at most size - 1 characters and a NUL into dst;
// a null dst only counts (size 0 measures the whole format). Returns the
// number of characters produced.
int16_t STR_VPrintf(char* dst, int32_t size, const char* format, FmtArgs args);

template <class... A> int16_t STR_Printf(char* dst, int32_t size, const char* format, A... args) {
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return STR_VPrintf(dst, size, format, FmtArgs(slots, sizeof...(A)));
}
