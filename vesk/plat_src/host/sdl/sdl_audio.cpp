// Sound output of the SDL host. Each sound opens the audio device, queues
// its samples converted to what the device took, waits until they have
// played and closes the device again, so that no device is held between
// sounds. Any SDL failure plays nothing: the machine then behaves as one
// without sound output.
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kBeepRate = 22050;
// Slack on top of a sound's own length before the wait gives up, so that a
// stalled driver cannot hang the program.
constexpr uint32_t kWaitSlackMs = 2000;

bool audio_ready() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

uint32_t duration_ms(const SDL_AudioSpec& device_format, uint32_t bytes) {
    uint32_t frame = static_cast<uint32_t>(SDL_AUDIO_BITSIZE(device_format.format) / 8) * device_format.channels;
    if (frame == 0 || device_format.freq <= 0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(bytes / frame) * 1000u /
                                 static_cast<uint64_t>(device_format.freq));
}

// Plays samples of the given format and returns when they have ended.
bool play_samples(const SDL_AudioSpec& source, const uint8_t* data, uint32_t length) {
    if (!audio_ready() || length == 0) return false;
    SDL_AudioSpec want = source;
    want.callback = nullptr;
    want.userdata = nullptr;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0) return false;

    SDL_AudioCVT cvt{};
    int built = SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq, have.format,
                                  have.channels, have.freq);
    bool ok = built >= 0;
    std::vector<uint8_t> converted;
    if (ok) {
        converted.resize(static_cast<size_t>(length) *
                         static_cast<size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1));
        std::memcpy(converted.data(), data, length);
        cvt.buf = converted.data();
        cvt.len = static_cast<int>(length);
        if (built > 0) ok = SDL_ConvertAudio(&cvt) == 0;
        converted.resize(static_cast<size_t>(built > 0 ? cvt.len_cvt : cvt.len));
    }
    if (ok)
        ok = SDL_QueueAudio(device, converted.data(), static_cast<uint32_t>(converted.size())) == 0;
    if (ok) {
        SDL_PauseAudioDevice(device, 0);
        uint32_t total = duration_ms(have, static_cast<uint32_t>(converted.size()));
        uint32_t start = SDL_GetTicks();
        while (SDL_GetQueuedAudioSize(device) > 0 && SDL_GetTicks() - start < total + kWaitSlackMs)
            SDL_Delay(5);
        // What left the queue still sits in the device's buffer.
        SDL_Delay(duration_ms(have, static_cast<uint32_t>(have.samples) *
                                        SDL_AUDIO_BITSIZE(have.format) / 8 * have.channels));
    }
    SDL_CloseAudioDevice(device);
    return ok;
}

// A short tone with a soft start and end, as 16-bit samples.
std::vector<int16_t> tone(double frequency, uint32_t milliseconds, double loudness) {
    size_t count = static_cast<size_t>(kBeepRate) * milliseconds / 1000;
    size_t ramp = kBeepRate / 200;
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i < ramp) envelope = static_cast<double>(i) / ramp;
        if (count - i <= ramp) envelope = static_cast<double>(count - i - 1) / ramp;
        double v = loudness * envelope *
                   std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / kBeepRate);
        out[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

} // namespace

bool SdlHost::play_wave(const void* data, int32_t size) {
    if (!data || size <= 0 || !audio_ready()) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(data, size);
    if (!rw) return false;
    SDL_AudioSpec device_format{};
    uint8_t* samples = nullptr;
    uint32_t length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &device_format, &samples, &length)) return false;
    bool ok = play_samples(device_format, samples, length);
    SDL_FreeWAV(samples);
    return ok;
}

void SdlHost::beep(int kind) {
    // Each standard beep gets a tone of its own: default, information,
    // error (low), warning, question (rising).
    struct Note {
        double frequency;
        uint32_t ms;
    };
    static const Note kBeeps[5][2] = {
        {{880.0, 120}, {0, 0}}, {{1046.5, 90}, {1318.5, 110}}, {{392.0, 110}, {261.6, 180}},
        {{987.8, 140}, {0, 0}}, {{784.0, 90}, {1174.7, 120}},
    };
    if (kind < 0 || kind > 4) kind = 0;
    std::vector<int16_t> samples;
    for (const Note& n : kBeeps[kind]) {
        if (n.ms == 0) continue;
        std::vector<int16_t> t = tone(n.frequency, n.ms, 0.35);
        samples.insert(samples.end(), t.begin(), t.end());
    }
    SDL_AudioSpec device_format{};
    device_format.freq = kBeepRate;
    device_format.format = AUDIO_S16SYS;
    device_format.channels = 1;
    device_format.samples = 1024;
    play_samples(device_format, reinterpret_cast<const uint8_t*>(samples.data()),
                 static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
}
