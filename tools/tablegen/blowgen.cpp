// Writes the body of the BLOW resource: Blowfish's initial P-array and
// S-boxes, which are the fractional hexadecimal digits of pi taken eight at a
// time. The digits are computed here with Machin's formula,
// pi = 16 atan(1/5) - 4 atan(1/239), in fixed-point arithmetic on 32-bit
// limbs, so that no table of magic numbers has to be trusted.
//
// Usage: vesk_blowgen <output file>
#include "vesk/plat_src/security/cipher_constants.h"

#include <cstdio>
#include <vector>

namespace {

// A fixed-point number: limb 0 is the integer part, limb i the i-th 32 bits
// of the fraction.
using Fixed = std::vector<uint32_t>;

// Enough guard limbs that the truncation error of some twenty thousand
// divisions stays far below the last limb that is written out.
constexpr size_t kGuardLimbs = 4;

void divide(Fixed& a, uint32_t divisor) {
    uint64_t rest = 0;
    for (uint32_t& limb : a) {
        uint64_t cur = (rest << 32) | limb;
        limb = static_cast<uint32_t>(cur / divisor);
        rest = cur % divisor;
    }
}

void add(Fixed& a, const Fixed& b) {
    uint64_t carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        uint64_t sum = uint64_t{a[i]} + b[i] + carry;
        a[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
}

void subtract(Fixed& a, const Fixed& b) {
    uint64_t borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
        uint64_t diff = uint64_t{a[i]} - b[i] - borrow;
        a[i] = static_cast<uint32_t>(diff);
        borrow = (diff >> 32) & 1;
    }
}

bool is_zero(const Fixed& a) {
    for (uint32_t limb : a)
        if (limb != 0) return false;
    return true;
}

// factor * atan(1/x) by its Taylor series.
Fixed scaled_arctan_inverse(uint32_t factor, uint32_t x, size_t limbs) {
    Fixed power(limbs, 0);
    power[0] = factor;
    divide(power, x);
    Fixed sum = power;
    Fixed term(limbs, 0);
    for (uint32_t k = 1;; ++k) {
        divide(power, x * x);
        if (is_zero(power)) break;
        term = power;
        divide(term, 2 * k + 1);
        if (k % 2 == 1) {
            subtract(sum, term);
        } else {
            add(sum, term);
        }
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const size_t words = kBlowTableSize / 4;
    const size_t limbs = 1 + words + kGuardLimbs;
    Fixed pi = scaled_arctan_inverse(16, 5, limbs);
    subtract(pi, scaled_arctan_inverse(4, 239, limbs));
    if (pi[0] != 3) {
        std::fprintf(stderr, "%s: pi came out with integer part %u\n", argv[0], pi[0]);
        return 1;
    }

    std::vector<unsigned char> body(kBlowResourceSize, 0);
    for (size_t i = 0; i < words; ++i) {
        uint32_t w = pi[1 + i];
        body[4 * i] = static_cast<unsigned char>(w >> 24);
        body[4 * i + 1] = static_cast<unsigned char>(w >> 16);
        body[4 * i + 2] = static_cast<unsigned char>(w >> 8);
        body[4 * i + 3] = static_cast<unsigned char>(w);
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size();
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
