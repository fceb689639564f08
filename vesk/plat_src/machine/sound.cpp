/*
 * Plays the platform's short sounds by looking up WAVE resources and handing them to the host,
 * with the host's beeps as the fallback, and scales PCM wave images in place for the click volume.
 * The click volume and the no-sound switch are file-level state that only SYS_PlaySound reads, and
 * only for the click. play_resource copies a resource before scaling it, so the resource body is
 * never changed.
 */
#include "vesk/plat_src/machine/sound.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/host.h"

#include <cstring>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/machine/windows";
constexpr int kBeepDefault = 0;
constexpr int kBeepWarning = 3;
constexpr int kAlarmRepeats = 3;

// Kept within 0-100 by SYS_SetClickVolume; at 100 the click plays its resource bytes directly,
// with no copy.
int16_t clickVolume = 100;
bool noSound = false;

// Assembles four bytes as a little-endian number, as RIFF chunk lengths and fmt fields are stored.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Plays a wave resource; false when it is missing (nothing was played).
// With repeats above 1 it stops early on a machine without sound output.
bool play_resource(uint32_t id, int repeats, int16_t volume) {
    ResEntry* res = nullptr;
    void* body = RES_Get(&res, FCC("WAVE"), id);
    if (!body) return false;
    int32_t size = static_cast<int32_t>(RES_Size(res));
    const void* data = body;
    void* scaled = nullptr;
    // Scaling works on a private copy. If the copy cannot be allocated, or SYS_ScaleWave rejects
    // the image, the recorded bytes play unchanged.
    if (volume < 100 && MEM_Alloc(&scaled, size, 0, false, 0, kSrc, __LINE__) == 0) {
        std::memcpy(scaled, body, static_cast<size_t>(size));
        SYS_ScaleWave(scaled, size, volume);
        data = scaled;
    }
    for (int i = 0; i < repeats; ++i)
        if (!HOST().play_wave(data, size)) break;
    MEM_Free(&scaled, 0, kSrc, __LINE__);
    RES_Release(&res);
    return true;
}

} // namespace

Err SYS_PlaySound(int16_t sound) {
    switch (sound) {
    case soundClick:
        // A muted click breaks out before the fallback, so it produces no beep at all.
        if (noSound || clickVolume <= 0) break;
        if (!play_resource(kWaveClick, 1, clickVolume)) HOST().beep(kBeepDefault);
        break;
    case soundInformation:
    case soundError:
    case soundQuestion:
        // The sound number itself (1, 2 or 4) is passed on as the beep number.
        HOST().beep(sound);
        break;
    case soundAlarm:
        // The alarm always plays at 100, so play_resource never copies it.
        if (!play_resource(kWaveAlarm, kAlarmRepeats, 100)) HOST().beep(kBeepWarning);
        break;
    default:
        break;
    }
    return 0;
}

void SYS_SetClickVolume(int16_t percent) {
    // For example, 150 is stored as 100 and -5 as 0.
    clickVolume = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

int16_t SYS_GetClickVolume() {
    return clickVolume;
}

void SYS_SetNoSound(bool off) {
    noSound = off;
}

bool SYS_ScaleWave(void* wave, int32_t size, int16_t percent) {
    // Twelve bytes are the smallest image that can hold the "RIFF", length and "WAVE" header
    // checked next.
    if (!wave || size < 12) return false;
    uint8_t* p = static_cast<uint8_t*>(wave);
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    int bits = 0;
    bool pcm = false;
    // Chunks are walked with every length checked against the image's end.
    for (uint32_t at = 12; at + 8 <= static_cast<uint32_t>(size);) {
        uint32_t length = le32(p + at + 4);
        uint32_t room = static_cast<uint32_t>(size) - at - 8;
        if (length > room) length = room;
        uint8_t* body = p + at + 8;
        // The format tag sits at body offset 0, where 1 means PCM, and the bits per sample sit at
        // offset 14.
        if (std::memcmp(p + at, "fmt ", 4) == 0 && length >= 16) {
            pcm = le16(body) == 1;
            bits = le16(body + 14);
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            // A data chunk that comes before any fmt chunk finds pcm still false and is refused.
            if (!pcm || (bits != 8 && bits != 16)) return false;
            if (bits == 8) {
                for (uint32_t i = 0; i < length; ++i)
                    body[i] = static_cast<uint8_t>(128 + (body[i] - 128) * percent / 100);
            } else {
                for (uint32_t i = 0; i + 1 < length; i += 2) {
                    // The product is truncated toward zero: -1001 at 50% gives -500, which is
                    // written back low byte first.
                    int32_t s = static_cast<int16_t>(le16(body + i)) * percent / 100;
                    body[i] = static_cast<uint8_t>(s);
                    body[i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(s) >> 8);
                }
            }
            return true;
        }
        // Chunks with an odd length are followed by one pad byte, so a 5-byte chunk advances 14
        // bytes.
        at += 8 + length + (length & 1);
    }
    return false;
}
