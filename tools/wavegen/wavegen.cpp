// Writes the program's two sounds as RIFF WAVE files:
//   the click: PCM 22050 Hz, mono, 16-bit, 62 samples (124 bytes): a short
//   burst of a 3 kHz tone that dies away quickly, so it reads as a tap;
//   the alarm: PCM 22050 Hz, mono, 8-bit, 1.35 s: two tones (880 Hz and
//   660 Hz) taking turns in 150 ms notes, each with a soft start and end so
//   the notes do not crackle.
// Usage: wavegen <click.wav> <alarm.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put_tag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

std::vector<uint8_t> wave_file(const std::vector<uint8_t>& samples, int bits) {
    const uint32_t blockAlign = static_cast<uint32_t>(bits / 8);
    std::vector<uint8_t> out;
    put_tag(out, "RIFF");
    put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + samples.size()));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * blockAlign);
    put16(out, blockAlign);
    put16(out, static_cast<uint32_t>(bits));
    put_tag(out, "data");
    put32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    if (samples.size() % 2) out.push_back(0);
    return out;
}

std::vector<uint8_t> click_samples() {
    constexpr int kCount = 62;
    std::vector<uint8_t> out;
    for (int i = 0; i < kCount; ++i) {
        double t = static_cast<double>(i) / kRate;
        double envelope = std::exp(-t * 1400.0);
        double v = 0.7 * envelope * std::sin(2 * kPi * 3000.0 * t + 0.5);
        // The last samples fade to silence so the click ends cleanly.
        if (i >= kCount - 8) v *= (kCount - 1 - i) / 7.0;
        auto s = static_cast<int16_t>(std::lround(v * 32767.0));
        put16(out, static_cast<uint16_t>(s));
    }
    return out;
}

std::vector<uint8_t> alarm_samples() {
    const int count = static_cast<int>(std::lround(1.35 * kRate));
    const int note = static_cast<int>(0.15 * kRate);
    const int ramp = static_cast<int>(0.01 * kRate);
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        int inNote = i % note;
        double frequency = (i / note) % 2 == 0 ? 880.0 : 660.0;
        double envelope = 1.0;
        if (inNote < ramp) envelope = static_cast<double>(inNote) / ramp;
        if (note - inNote <= ramp) envelope = static_cast<double>(note - inNote - 1) / ramp;
        if (count - i <= ramp)
            envelope = std::min(envelope, static_cast<double>(count - i - 1) / ramp);
        double t = static_cast<double>(i) / kRate;
        double v = 0.8 * envelope * std::sin(2 * kPi * frequency * t);
        out.push_back(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
    }
    return out;
}

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wavegen <click.wav> <alarm.wav>\n");
        return 2;
    }
    if (!write_file(argv[1], wave_file(click_samples(), 16)) ||
        !write_file(argv[2], wave_file(alarm_samples(), 8))) {
        std::fprintf(stderr, "wavegen: cannot write the sound files\n");
        return 1;
    }
    return 0;
}
